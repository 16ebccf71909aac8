// A byte FIFO of 16-bit PCM for one sound device: the pump (or a decoder thread) writes whole
// blocks, the sound system's thread reads what it asks for. A read past the written data yields
// silence, never older samples; a block that does not fit is dropped. Callers lock.
#pragma once

#include <memory>

class CPcmRing {
public:
    explicit CPcmRing(int bytes) : m_nSize(bytes), m_Ring(new unsigned char[bytes]()) {}

    int Size() const { return m_nSize; }
    int Used() const { return m_nUsed; }
    int Free() const { return m_nSize - m_nUsed; }
    void Reset() { m_nRead = m_nUsed = 0; }

    // Appends the whole block, or nothing when it does not fit; false then.
    bool Write(const unsigned char* data, int count);
    // Fills count bytes: what was written, then zeros. Returns the bytes that were real data.
    int Read(unsigned char* out, int count);

private:
    int m_nSize;
    std::unique_ptr<unsigned char[]> m_Ring;
    int m_nRead = 0;
    int m_nUsed = 0;
};
