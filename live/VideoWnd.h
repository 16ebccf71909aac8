// The one widget that shows video: a live camera of the engine or the recording that the global
// record player plays. Frames arrive on engine threads; the window converts each into a buffer
// of its own outside its lock, publishes it under the lock and asks for one repaint of the
// picture's rectangle (coalesced). Engine registrations are never
// made while the window lock is held, because the engine waits for a running callback to return.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "live/EngineLink.h"
#include "live/RepaintRequest.h"
#include "live/VideoGeometry.h"
#include "live/audio/PlaySound.h"

class CD3DRenderer;

class CVideoWnd : public QWidget {
    Q_OBJECT
public:
    // Display states shown while no picture is drawn.
    enum { kStateNone = 0, kStateConnecting = 1, kStateDisconnect = 2, kStateDisable = 3 };

    explicit CVideoWnd(QWidget* parent = nullptr);
    ~CVideoWnd() override;

    // Live display (GUI thread).
    int StartLive(const void* tag, CIpCamera* camera, bool callbacksSet);
    int SelectStream(int mode, bool callbacksSet);
    void AttachViewer(CIpCamera* camera);
    // A stream that failed to open for good (P2P login refused, device offline or not active):
    // "Disconnect..." until the next start. Safe from the connection thread.
    void ShowDisconnected();
    void DetachViewer();
    // A tour ends: the window lets go of its camera without touching the camera's own
    // registrations (they belong to the cells that show it), and shows nothing.
    void ReleaseViewer();
    void SetState(int state);
    void StopLiveVideo(int mode, bool keepCallbacks);
    void StopForReconnect(int mode);
    int StopLive();
    int StopDisplay();
    void OnStreamOpened(CIpCamera* camera);
    bool IsMainStreamFinished();
    // Both write below the recording root in use (SaveFolderInUse.h); *root (may be null) says
    // which.
    int StartRecord(const QString& url, int type, QString* root = nullptr);
    int StopRecord(int type);
    int Snapshot(int type, int count, QString* root = nullptr);
    void SetTitleUtf8(const char* text);
    void SetLiveAudio(bool on) { m_bLiveAudio = on; }
    void SetMotionEdit(int mode, const char* grid);
    void FillMotionGrid(bool on);
    const char* MotionGrid() const { return m_szMotionGrid; }

    // Playback over the global record player.
    int PlayFile(const char* pathUtf8, int offsetSeconds);
    int PlaySnapshot(const QString& folder);
    int StopPlay();
    int PausePlay();
    int ResumePlay();
    int SetPlaySpeed(int level);
    int GetPlayTime();
    int GetPlayDuration();
    int SeekPlay(int seconds);
    bool IsPlayFinished();
    int StepForward(int n);
    int StepBackward(int n);
    void SetPlayAudio(bool on);
    // The recording's sound reaches this window's own device (tests and diagnostics).
    const CPlaySound& PlaySound() const { return m_PlaySound; }

    // Engine callbacks.
    static int LiveFrameCallback(void* camera, void* user, unsigned char* data, int width, int height);
    // The live callback the window registers: the picture as decoded, converted by the engine
    // straight to what this window draws (RGB at the picture's on-screen size, or the planes).
    static int LivePictureCallback(void* camera, void* user, CVideoFrame* frame);
    static int PlayFrameCallback(void* player, void* user, unsigned char* data, int width, int height);
    static int AudioCallback(void* source, void* user, unsigned short* samples, int count);

    // Where live sound goes: the first block of a window registers its source and is dropped.
    using AudioOutlet =
        std::function<void(CVideoWnd* window, const unsigned short* samples, int count, bool active)>;
    static void SetAudioOutlet(AudioOutlet outlet);

    CIpCamera* Camera() const { return m_pCamera.load(); }
    int State() const { return m_nState.load(); }
    bool IsReconnecting() const { return m_bReconnecting.load(); }
    bool IsDisplaying() const { return m_bDisplaying.load(); }
    int CurrentStream() const { return m_nCurStream.load(); }
    int PendingStream() const { return m_nPendingStream.load(); }
    int FramesShown() const { return m_nFramesShown.load(); }
    // The crop of the picture the live zoom shows (GUI thread, for tests).
    QRect LiveCrop() const {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        return m_rcLiveCrop;
    }
    void ResetFramesShown() { m_nFramesShown = 0, m_nFramesPainted = 0; }
    int FramesPainted() const { return m_nFramesPainted.load(); }
    QString StatusText() const;
    // Why a URL camera cannot be shown, in red over the status (its password refused, no picture
    // or nothing at all comes); empty otherwise. P2P cameras show their device's own flags.
    QString ReasonText() const;
    static QString ReasonFor(CIpCamera* camera);
    // ReasonFor, and for a P2P camera the weightiest of its device's flags (not active, offline,
    // refused password): what its cell says in red and the device tree's tip while it is offline.
    static QString ConnectReasonFor(CIpCamera* camera);
    void SetZoomPoint(QPoint p) { m_ptZoomX = p.x(), m_ptZoomY = p.y(); }
    // A window point mapped through the live (or the playback) zoom shown now into the whole
    // picture (GUI thread).
    QPoint MapThroughZoom(QPoint p, bool live = true) const;
    // The picture's rectangle inside its bars for the window's shape and the picture shown (GUI
    // thread).
    QRect PictureRect() const;
    void NoteZoomBase();
    void SetLiveZoom(bool on) { m_bLiveZoom = on; }
    void SetPlayZoom(bool on) { m_bPlayZoom = on; }
    // Where the last paint put the picture and which part of it (GUI thread; tests, diagnostics).
    live::PicturePlacement ShownPlacement() const { return m_Shown; }

    std::atomic<int> m_nAspectMode{-1};

signals:
    void FrameShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int OnFrame(void* source, unsigned char* data, CVideoFrame* picture, int width, int height, bool live);
    int InitDrawDib(int clientW, int clientH, int srcW, int srcH);
    void ShowFrameGdi(unsigned char* data, CVideoFrame* picture, int width, int height);
    QImage* FreeBuffer(QImage::Format format, QSize size);
    int DrawFrameGdi(QPainter& painter, const QImage& frame, const QRect& display, const QRect& crop,
                     bool live);
    void DrawPicture(QPainter& painter, const QRegion& region, const CVideoFrame& picture,
                     const QRect& display, const QRect& crop);
    void DrawStatus(QPainter& painter);
    void CheckAutoStream();
    void RegisterCallbacks(CIpCamera* camera);
    void ClearCallbacks(CIpCamera* camera);
    // Repaints the window (any thread, one queued request), or with pictureOnly the picture's
    // rectangle on the next shared tick when the bars around it are already drawn.
    void RequestRepaint(bool pictureOnly = false);
    QRect RepaintArea();
    void UpdateRendererVisibility(bool show);
    bool ChooseMain(CIpCamera* camera, int mode) const;
    // The zoom crop in picture co-ordinates, within the placed part of the picture. Window lock.
    QRect ZoomCrop(bool live, const live::PicturePlacement& place);
    void PresetZoomCrops(const live::PicturePlacement& place);

    mutable std::recursive_mutex m_Lock;
    std::atomic<CIpCamera*> m_pCamera{nullptr};
    std::atomic<int> m_nStreamMode{2};
    std::atomic<int> m_nPendingStream{0};
    std::atomic<int> m_nCurStream{0};
    std::atomic<int> m_nSkipFrames{-1};
    std::atomic<bool> m_bDisplaying{false};
    std::atomic<int> m_nState{kStateConnecting};
    std::atomic<bool> m_bReconnecting{false};
    std::atomic<bool> m_bExtraViewer{false};
    std::atomic<bool> m_bOwnsCallbacks{false};  // this window registered the camera's callbacks
    std::atomic<bool> m_bLiveAudio{false};
    std::atomic<bool> m_bPlayAudio{false};
    std::atomic<bool> m_bAudioSource{false};
    CPlaySound m_PlaySound;  // playback sound; goes after the player has let go of the window
    std::atomic<bool> m_bKeepFrame{false};
    std::atomic<bool> m_bPlaying{false};  // this window drives the global player
    std::atomic<int> m_nClientW{0}, m_nClientH{0};
    std::atomic<bool> m_bRepaintPending{false};
    std::atomic<bool> m_bFullRepaint{true};
    CFrameRepaintTicker::Client m_Ticker;  // new pictures are repainted on the shared tick
    QPointer<CFrameRepaintTicker> m_pTicker;
    std::atomic<int> m_nFramesShown{0};    // frames taken from the engine
    std::atomic<int> m_nFramesPainted{0};  // distinct frames that reached the screen
    int m_nPaintedSerial = 0;

    CD3DRenderer* m_pRenderer = nullptr;

    // Painter path. A live picture is kept as decoded (m_pPicture, shared with the paint under the
    // lock) and converted by the paint straight into the window's backing store at its display
    // size. Otherwise the last frame (top row first) is m_Front, filled in the frame thread's own
    // buffers without the lock: playback frames, and live RGB32 frames already cropped and sized.
    std::shared_ptr<const CVideoFrame> m_pPicture;
    QImage m_PaintBuffer;  // GUI thread: the picture for a paint that cannot write the store itself
    QImage m_Front;
    std::mutex m_FillLock;  // frame threads only: one fills m_Buffers at a time
    QImage m_Buffers[3];
    QRect m_rcFrame;                 // GUI thread: the picture's rectangle when the bars around it were drawn
    live::PicturePlacement m_Shown;  // GUI thread: the last paint's picture rectangle and crop
    int m_nSrcW = 0, m_nSrcH = 0;
    int m_nFrameBytes = 0;
    bool m_bDibReady = false;
    std::atomic<bool> m_bReinitDib{false};
    QElapsedTimer m_LastGdiFrame;
    std::vector<unsigned char> m_LastFrame;  // kept YUV playback frame of the accelerated path

    QString m_wszTitle;
    time_t m_tStart = 0;
    QRect m_rcZoomBase;  // written by the GUI thread under m_Lock, read by the frame thread
    std::atomic<int> m_ptZoomX{0}, m_ptZoomY{0};
    std::atomic<bool> m_bLiveZoom{false}, m_bPlayZoom{false};
    QRect m_rcLiveCrop, m_rcPlayCrop;

    int m_nMotionEdit = 0;  // written under m_Lock (the frame thread reads it)
    char m_szMotionGrid[32 * 24] = {};
    bool m_bGridDrag = false;
    QPoint m_ptDragStart, m_ptDragEnd;
};
