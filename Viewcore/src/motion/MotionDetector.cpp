#include "motion/MotionDetector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/CamLog.h"
#include "camera/IpCamera.h"
#include "os/Clock.h"

namespace {
std::atomic<int> g_startCounter{0};
}

CMotionDetector::CMotionDetector() {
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
    int prev = g_startCounter.load();
    while (!g_startCounter.compare_exchange_weak(prev, (prev + 1) % 16)) {
    }
    m_nFrameCount = (prev + 1) % 16;
    m_pOwner = owner;
    m_bYuv = yuv;
    m_nWidth = width;
    m_nHeight = height;
    m_nRefBytes = yuv ? width * height : width * height * 3;
    try {
        m_pPreData.assign(static_cast<size_t>(m_nRefBytes), 0);
    } catch (const std::bad_alloc&) {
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
    const int taken = m_nFrameCount++;
    if (taken <= 24) {
        return 0;
    }
    if (m_nFrameCount == 26) {
        CopyToReference(picture);
    }
    const int64_t now = OsNowSeconds();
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
    if (now - m_nLastNotify < m_nNotifySpaceSec) {
        return 2;
    }
    m_nLastNotify = now;
    return 1;
}

bool CMotionDetector::CellMoved(int changed, int cw, int ch, int width) const {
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
        map = m_map;
    }
    const int cw = width / kColumns;
    const int ch = height / kRows;
    if (cw == 0 || ch == 0) {  // smaller than the grid: no cell to examine
        CopyToReference(picture);
        return false;
    }
    for (int x = 0; x < kColumns; ++x) {
        for (int y = 0; y < kRows; ++y) {
            if (map[y * kColumns + x] == '0') {
                continue;
            }
            const int changed = m_bYuv ? AlgMotionWinDetectYUV(picture, width, height, x * cw, y * ch)
                                       : AlgMotionWinDetect(picture, width, height, x * cw, y * ch);
            if (CellMoved(changed, cw, ch, width)) {
                CopyToReference(picture);
                MotionLog("ALgMotionDetect Succ x:%d  y:%d", x, y);
                return true;
            }
        }
    }
    CopyToReference(picture);
    return false;
}

int CMotionDetector::AlgMotionWinDetect(const unsigned char* picture, int width, int height, int x0,
                                        int y0) const {
    const int cw = width / kColumns;
    const int ch = height / kRows;
    const int rows = (ch + 1) / 2;
    const int cols = (cw + 1) / 2;
    const int threshold = m_nThreshold;
    const size_t stride = static_cast<size_t>(width) * 3;
    const unsigned char* ref = m_pPreData.data();
    int changed = 0;
    for (int r = 0; r < rows; ++r) {
        // Rows are stored bottom-up: the picture's top row is the last one in memory.
        const size_t rowStart =
            static_cast<size_t>(height - 1 - (y0 + r)) * stride + static_cast<size_t>(x0) * 3;
        const unsigned char* p = picture + rowStart;
        const unsigned char* q = ref + rowStart;
        for (int c = 0; c < cols; ++c, p += 6, q += 6) {
            if (std::abs(p[0] - q[0]) >= threshold || std::abs(p[1] - q[1]) >= threshold ||
                std::abs(p[2] - q[2]) >= threshold) {
                ++changed;
            }
        }
    }
    return changed;
}

int CMotionDetector::AlgMotionWinDetectYUV(const unsigned char* picture, int width, int height, int x0,
                                           int y0) const {
    const int cw = width / kColumns;
    const int ch = height / kRows;
    const int rows = (ch + 1) / 2;
    const int cols = (cw + 1) / 2;
    const int threshold = m_nThreshold;
    const unsigned char* ref = m_pPreData.data();
    int changed = 0;
    for (int r = 0; r < rows; ++r) {
        const size_t rowStart = static_cast<size_t>(y0 + r) * width + x0;
        const unsigned char* p = picture + rowStart;
        const unsigned char* q = ref + rowStart;
        for (int c = 0; c < cols; ++c, p += 2, q += 2) {
            changed += std::abs(p[0] - q[0]) >= threshold;
        }
    }
    return changed;
}
