/*
 * Detects motion by comparing each picture with a stored reference picture over a grid of cells,
 * any of which a map can switch off. Init sizes the reference and staggers a frame counter.
 * MotionDetectRun holds calls back during a warm-up, a detection interval, a notification interval
 * and all but every fourth frame, and only then calls ALgMotionDetect. ALgMotionDetect flags bytes
 * whose difference reaches the level's threshold, sums sampled flags per cell and judges each sum
 * against the level's area share. The map is copied under a mutex before each scan.
 */
#include "motion/MotionDetector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "camera/CamLog.h"
#include "camera/IpCamera.h"
#include "os/Clock.h"

namespace {
// Shared by all detectors, so successive Init calls start their frame counters at different values
// modulo 16.
std::atomic<int> g_startCounter{0};
}

CMotionDetector::CMotionDetector() {
    // Byte 1 is not the character '0', so every cell starts out enabled.
    m_map.fill(1);
}

CMotionDetector::~CMotionDetector() {
    Free();
}

std::string CMotionDetector::OwnerName() const {
    return m_pOwner ? m_pOwner->GetName() : std::string();
}

int CMotionDetector::Init(CIpCamera* owner, int width, int height, bool yuv) {
    Free();
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height <= 0) {
        return -1;
    }
    // Atomic increment modulo 16: the first Init gets count 1 and the sixteenth gets 0, so
    // detectors started together test different fourth frames.
    int prev = g_startCounter.load();
    while (!g_startCounter.compare_exchange_weak(prev, (prev + 1) % 16)) {
    }
    m_nFrameCount = (prev + 1) % 16;
    m_pOwner = owner;
    m_bYuv = yuv;
    m_nWidth = width;
    m_nHeight = height;
    // One luma byte per pixel for YUV and three bytes for BGR.
    m_nRefBytes = yuv ? width * height : width * height * 3;
    try {
        m_pPreData.assign(static_cast<size_t>(m_nRefBytes), 0);
    } catch (const std::bad_alloc&) {
        // With an empty reference the detector stays initialised, but ALgMotionDetect then always
        // returns false.
        m_pPreData.clear();
        MotionLog("=======Camera(%s) ALgMotionDetect malloc m_pPreData fail...======", OwnerName().c_str());
    }
    MotionLog("=======Camera(%s) ALgMotionDetect Init(%d,%d)...======", OwnerName().c_str(), width, height);
    m_bInit = true;
    return 0;
}

int CMotionDetector::Free() {
    if (!m_bInit) {
        return -1;
    }
    MotionLog("=======Camera(%s) ALgMotionDetect Free...======", OwnerName().c_str());
    // Swapping with an empty vector releases the memory, which clear alone would keep.
    std::vector<unsigned char>().swap(m_pPreData);
    m_pOwner = nullptr;
    m_bInit = false;
    return 0;
}

int CMotionDetector::SetDetectEnable(bool on) {
    m_bDetectEnable = on;
    return 0;
}

int CMotionDetector::SetDetectMap(const unsigned char* map) {
    if (map) {
        std::lock_guard<std::mutex> lock(m_mapLock);
        std::memcpy(m_map.data(), map, kMapSize);
    }
    return 0;
}

int CMotionDetector::SetDetectSpaceTime(int seconds) {
    m_nDetectSpaceSec = seconds;
    return 0;
}

int CMotionDetector::SetNotifySpaceTime(int seconds) {
    m_nNotifySpaceSec = seconds;
    return 0;
}

int CMotionDetector::SetDetectLevel(int level) {
    m_nLevel = level;
    // Level 5 gives 40 percent of a cell and a byte difference of 35; each higher level accepts a
    // smaller and fainter change.
    m_nAreaPercent = 75 - 7 * level;
    m_nThreshold = 50 - 3 * level;
    return 0;
}

void CMotionDetector::CopyToReference(const unsigned char* picture) {
    if (!m_pPreData.empty()) {
        std::memcpy(m_pPreData.data(), picture, m_pPreData.size());
    }
}

int CMotionDetector::MotionDetectRun(const unsigned char* picture, int width, int height) {
    if (!m_bInit || !m_bDetectEnable || !picture) {
        return 0;
    }
    // A picture of another size than the reference cannot be compared with it.
    if (width != m_nWidth || height != m_nHeight) {
        return 0;
    }
    // The counter goes up on every accepted call, and calls whose value before the increment is 24
    // or less only count.
    const int taken = m_nFrameCount++;
    if (taken <= 24) {
        return 0;
    }
    // Reached when taken is 25, the first call after the warm-up, which seeds the reference.
    if (m_nFrameCount == 26) {
        CopyToReference(picture);
    }
    const int64_t now = OsNowSeconds();
    // Inside the detection interval the reference still follows the scene every fourth frame, so
    // the next comparison is against a recent picture.
    if (now - m_nLastDetect < m_nDetectSpaceSec) {
        if (m_nFrameCount % 4 == 0) {
            CopyToReference(picture);
        }
        return 0;
    }
    if (m_nFrameCount % 4 != 0) {
        return 0;
    }
    if (!ALgMotionDetect(picture, width, height)) {
        return 0;
    }
    m_nLastDetect = now;
    MotionLog("ALgMotionDetect Succ FrameCount:%d", m_nFrameCount);
    // 1 means motion to report, 2 means motion inside the notification interval, and 0 means none.
    if (now - m_nLastNotify < m_nNotifySpaceSec) {
        return 2;
    }
    m_nLastNotify = now;
    return 1;
}

bool CMotionDetector::CellMoved(int changed, int cw, int ch, int width) const {
    // Only about a quarter of a cell's pixels are sampled, hence 4*changed. A 64x48 cell at 40
    // percent has a limit of 1228, so it counts as moved at 307 changed samples. Pictures 640 wide
    // or less also need at least 50.
    const int limit = m_nAreaPercent * ch * cw / 100;
    if (width > 640) {
        return 4 * changed >= limit;
    }
    return 4 * changed >= std::max(limit, 50);
}

bool CMotionDetector::ALgMotionDetect(const unsigned char* picture, int width, int height) {
    if (!m_bInit || m_pPreData.empty() || !picture || width != m_nWidth || height != m_nHeight) {
        return false;
    }
    std::array<unsigned char, kMapSize> map;
    {
        std::lock_guard<std::mutex> lock(m_mapLock);
        // Copied under the lock so that SetDetectMap on another thread cannot change the map
        // during the scan.
        map = m_map;
    }
    const int cw = width / kColumns;
    const int ch = height / kRows;
    if (cw == 0 || ch == 0) {  // smaller than the grid: no cell to examine
        CopyToReference(picture);
        return false;
    }
    // Changed pixels are counted for every cell in one pass over the examined rows; the cells are
    // then judged in column order, so the first cell reported is the same as a cell-by-cell scan.
    std::array<int, kMapSize> changed{};
    // rows covers the first half of each cell's rows, and cols counts every second column.
    const int rows = (ch + 1) / 2;
    const int cols = (cw + 1) / 2;
    const int bpp = m_bYuv ? 1 : 3;
    const size_t stride = static_cast<size_t>(width) * bpp;
    // span covers the grid's width; columns past kColumns*cw are never compared.
    const size_t span = static_cast<size_t>(kColumns) * cw * bpp;
    m_flags.resize(span);
    const int thresholdValue = m_nThreshold;
    const auto threshold = static_cast<unsigned char>(std::clamp(thresholdValue, 0, 255));
    for (int y = 0; y < kRows; ++y) {
        bool any = false;
        for (int x = 0; x < kColumns && !any; ++x) {
            any = map[y * kColumns + x] != '0';
        }
        // A grid row with no enabled cell skips its comparisons entirely.
        if (!any) {
            continue;
        }
        for (int r = 0; r < rows; ++r) {
            const int top = y * ch + r;
            // BGR rows are stored bottom-up: the picture's top row is the last one in memory.
            const size_t offset = static_cast<size_t>(m_bYuv ? top : height - 1 - top) * stride;
            MarkChanged(picture + offset, m_pPreData.data() + offset, span, threshold, m_flags.data());
            for (int x = 0; x < kColumns; ++x) {
                if (map[y * kColumns + x] == '0') {
                    continue;
                }
                const unsigned char* f = m_flags.data() + static_cast<size_t>(x) * cw * bpp;
                int n = 0;
                if (bpp == 1) {
                    for (int c = 0; c < cols; ++c) {
                        n += f[2 * c];
                    }
                } else {
                    for (int c = 0; c < cols; ++c) {
                        // A BGR pixel counts once if any of its three bytes changed; sampled
                        // pixels are six bytes apart.
                        n += f[6 * c] | f[6 * c + 1] | f[6 * c + 2];
                    }
                }
                changed[y * kColumns + x] += n;
            }
        }
    }
    for (int x = 0; x < kColumns; ++x) {
        for (int y = 0; y < kRows; ++y) {
            if (map[y * kColumns + x] != '0' && CellMoved(changed[y * kColumns + x], cw, ch, width)) {
                CopyToReference(picture);
                MotionLog("ALgMotionDetect Succ x:%d  y:%d", x, y);
                return true;
            }
        }
    }
    // The reference is replaced after every comparison, whether or not a cell moved.
    CopyToReference(picture);
    return false;
}

void CMotionDetector::MarkChanged(const unsigned char* a, const unsigned char* b, size_t n,
                                  unsigned char threshold, unsigned char* flags) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i thr = _mm_set1_epi8(static_cast<char>(threshold));
    const __m128i one = _mm_set1_epi8(1);
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // Each saturating subtraction is zero unless the order is right, so their OR is the
        // absolute difference: 10 and 50 give 0 | 40 = 40.
        const __m128i diff = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
        // diff >= threshold  <=>  max(diff, threshold) == diff
        const __m128i ge = _mm_cmpeq_epi8(_mm_max_epu8(diff, thr), diff);
        // The 0xFF of a true compare is masked down to 1, matching the scalar tail's flags.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + i), _mm_and_si128(ge, one));
    }
#endif
    for (; i < n; ++i) {
        const int d = a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
        flags[i] = d >= threshold ? 1 : 0;
    }
}
