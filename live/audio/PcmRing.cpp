/*
 * Wraps each write and read around the buffer's end with at most two copies.
 */
#include "live/audio/PcmRing.h"

#include <algorithm>
#include <cstring>

bool CPcmRing::Write(const unsigned char* data, int count) {
    if (count <= 0 || count > Free()) {
        return false;
    }
    // Writing starts just past the unread bytes; for example, size 8, read 6 and used 3 give
    // position 1.
    const int w = (m_nRead + m_nUsed) % m_nSize;
    const int head = std::min(count, m_nSize - w);
    std::memcpy(&m_Ring[w], data, head);
    std::memcpy(&m_Ring[0], data + head, count - head);
    m_nUsed += count;
    return true;
}

int CPcmRing::Read(unsigned char* out, int count) {
    const int real = std::min(count, m_nUsed);
    const int head = std::min(real, m_nSize - m_nRead);
    std::memcpy(out, &m_Ring[m_nRead], head);
    std::memcpy(out + head, &m_Ring[0], real - head);
    // A short read pads the tail with zeros.
    std::memset(out + real, 0, count - real);
    m_nRead = (m_nRead + real) % m_nSize;
    m_nUsed -= real;
    return real;
}
