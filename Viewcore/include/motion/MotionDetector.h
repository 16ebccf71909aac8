#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CIpCamera;

// Finds motion on a 32 x 24 grid by comparing each analysed picture with a reference picture.
// Grid row 0 is the top of the picture for both pixel layouts (BGR rows arrive bottom-up).
// Runs on the decoder thread; the setters may be called from any thread.
class CMotionDetector {
public:
    static constexpr int kColumns = 32;
    static constexpr int kRows = 24;
    static constexpr int kMapSize = kColumns * kRows;

    CMotionDetector();
    ~CMotionDetector();
    CMotionDetector(const CMotionDetector&) = delete;
    CMotionDetector& operator=(const CMotionDetector&) = delete;

    // owner may be null (its name only labels the log lines).
    int Init(CIpCamera* owner, int width, int height, bool yuv);
    int Free();
    bool IsInit() const { return m_bInit; }

    int SetDetectEnable(bool on);
    // 768 bytes, row-major from the top; a cell is examined unless its byte is the character '0'.
    int SetDetectMap(const unsigned char* map);
    int SetDetectSpaceTime(int seconds);
    int SetNotifySpaceTime(int seconds);
    int SetDetectLevel(int level);

    // 0 nothing, 1 a new motion event, 2 motion again within the notify interval.
    int MotionDetectRun(const unsigned char* picture, int width, int height);
    // True when any enabled cell shows motion; the picture becomes the reference.
    bool ALgMotionDetect(const unsigned char* picture, int width, int height);

    bool IsDetectEnable() const { return m_bDetectEnable; }
    int GetAreaPercent() const { return m_nAreaPercent; }
    int GetPixelThreshold() const { return m_nThreshold; }
    int GetFrameCount() const { return m_nFrameCount; }

private:
    // flags[i] = 1 where |a[i] - b[i]| >= threshold.
    static void MarkChanged(const unsigned char* a, const unsigned char* b, size_t n, unsigned char threshold,
                            unsigned char* flags);
    bool CellMoved(int changed, int cw, int ch, int width) const;
    void CopyToReference(const unsigned char* picture);
    std::string OwnerName() const;

    CIpCamera* m_pOwner = nullptr;
    bool m_bInit = false;
    std::atomic<bool> m_bDetectEnable{false};
    std::atomic<int> m_nLevel{1};
    mutable std::mutex m_mapLock;
    std::array<unsigned char, kMapSize> m_map;
    std::vector<unsigned char> m_pPreData;
    std::vector<unsigned char> m_flags;  // scratch of one examined row
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nRefBytes = 0;
    std::atomic<int> m_nDetectSpaceSec{2};
    std::atomic<int> m_nNotifySpaceSec{5};
    int64_t m_nLastDetect = 0;
    int64_t m_nLastNotify = 0;
    int m_nFrameCount = 0;
    std::atomic<int> m_nAreaPercent{50};
    std::atomic<int> m_nThreshold{35};
    bool m_bYuv = false;
};
