// One cell of the live grid: a 16-pixel title bar and the video window below it. The cell binds
// a camera to its window, starts and stops the video, records and takes snapshots by hand,
// raises motion alarms (sound, red frame for 5 s, alarm-log row) and offers the cell menu.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>

#include "live/CellSlots.h"
#include "live/tour/TourSequence.h"

class CIpCamera;
class CLiveDlg;
class CLiveToolBar;
class CVideoWnd;

class CLiveCellDlg : public QWidget {
    Q_OBJECT
public:
    explicit CLiveCellDlg(QWidget* parent = nullptr);
    ~CLiveCellDlg() override;

    static constexpr int kTitleHeight = 16;
    static constexpr int kToolBarWidth = 160;
    // Where the video window sits in a cell of this size: inside the 1-pixel frame, below the
    // title bar unless title bars are hidden (benches size their views by it). Any thread.
    static QRect VideoRect(QSize cell, bool titleBar);

    void SetOwner(CLiveDlg* owner) { m_pOwner = owner; }
    CLiveDlg* Owner() const { return m_pOwner; }
    CLiveToolBar* ToolBar() const { return m_pToolBar; }
    int BindCamera(const QString& url, int cameraId, const QString& label, const QString& address,
                   const QString& deviceName, int streamMode, bool callbacksSet, bool addIfMissing);
    void StartVideo();
    void StopVideo();
    void StopForReconnect();
    void StopCell();
    void ClearCell();
    // This (hidden) cell lets go of its own camera and holds the camera that `from` shows, on
    // the engine camera given; `from` must have let go of that camera first.
    void TakeOverCamera(const CLiveCellDlg& from, CIpCamera* camera);
    // Tours: the cell shows the row's cameras in turn, each for its seconds (timer every
    // second). StopTour leaves the touring flag to the caller; EndTour also disables the row.
    void SetTourRound(const RoundRecord& round) { m_Tour.Start(round); }
    // Both republish the page's cell snapshot for its workers.
    void SetTourActive(bool on);
    void StartTour();
    void StopTour();
    void EndTour();
    int TourRoundId() const { return m_Tour.Round().id; }
    const live::CTourSequence& Tour() const { return m_Tour; }
    // The grid moved the touring cell: its row follows.
    void SetTourPosition(int viewnum, int viewindex);
    // The cell menu's "Carousel": the tour setup of this grid position, then the row applied.
    void OpenTourSetup();
    // After the setup closed with OK: run, restart or stop the tour as the stored row says.
    void ApplyTourRow(int viewnum, int viewindex);
    // Length of a tour second (1000 ms; tests shorten it).
    static void SetTourTickMs(int ms);
    void ResetRecordState();
    int StartManualRecord();
    int StopManualRecord();
    // A reopened stream ended the engine's manual recording that this cell still shows: it goes
    // on in a new file.
    void ResumeManualRecord();
    int TakeSnapshot();
    bool IsMainStreamFinished();
    void SoundOn();
    void SoundOff();
    void OnStreamOpened(CIpCamera* camera);
    void Relayout();
    void SetTitle(const QString& text) {
        m_strTitle = text;
        update();
    }
    QString Title() const { return m_strTitle; }
    void SelectMe();
    int NoteWheelPoint(int screenX, int screenY);

    // Slot table for the grid (layout index from a grid size and the current view mode).
    void SetSlot(int gridSize, int position, bool on);
    int FindSlot(int gridSize) const;
    void SetSlotAll(int position, bool on) { m_Slots.SetSlotAll(position, on); }
    void ClearSlots() { m_Slots.ClearSlots(); }
    live::CCellSlots& Slots() { return m_Slots; }

    CVideoWnd* VideoWnd() const { return m_pVideoWnd; }
    int CameraId() const { return m_nCameraId.load(); }
    void SetCameraId(int id);
    int StreamMode() const { return m_nStreamMode.load(); }
    void SetStreamMode(int mode) { m_nStreamMode = mode; }
    bool IsStopped() const { return m_bStopped.load(); }
    void SetStopped(bool on) { m_bStopped = on; }
    bool IsRecording() const { return m_bRecording.load(); }
    bool IsBound() const { return m_bBound.load(); }
    bool IsMuted() const { return m_bMuted.load(); }
    bool IsSelected() const { return m_bSelected; }
    void SetSelected(bool on) { m_bSelected = on, update(); }
    bool IsAlarmFrame() const { return m_bAlarmFrame; }
    bool IsTourActive() const { return m_bTourActive.load(); }
    int GetTourCameraId() const { return m_bTourActive ? m_nTourCamera.load() : 0; }
    bool IsTourCamera(int id) const { return m_bTourActive && id == GetTourCameraId(); }
    void SetZoomEnabled(bool on) { m_bZoomEnabled = on; }
    bool IsZoomEnabled() const { return m_bZoomEnabled; }
    QColor FrameColour() const;

    // Where an alarm's sound setting comes from: true with enable and sound type when the
    // camera has an alarm row.
    using AlarmSoundSource = std::function<bool(int cameraId, bool* enable, int* soundType)>;
    static void SetAlarmSoundSource(AlarmSoundSource source);
    // How long the red frame stays after the first alarm of a period (5 s; tests shorten it).
    static void SetAlarmFrameMs(int ms);

protected:
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnAlarm(CIpCamera* camera, int cameraId);
    void OnTourTick();
    void ClearAlarmFrame();
    QString DeviceName() const;
    int CellCameraId() const;
    int StartRecordFile(QString* root = nullptr);
    // The tour shows another camera (or none): the page's snapshot and PTZ panel follow.
    void TourCameraChanged();

    CLiveDlg* m_pOwner = nullptr;
    CVideoWnd* m_pVideoWnd = nullptr;
    CLiveToolBar* m_pToolBar = nullptr;
    live::CCellSlots m_Slots;
    QString m_strUrl, m_strLabel, m_strIp, m_strTitle;
    std::atomic<int> m_nCameraId{0};
    std::atomic<int> m_nStreamMode{2};
    std::atomic<bool> m_bStopped{true};
    std::atomic<bool> m_bRecording{false};
    std::atomic<bool> m_bBound{false};
    std::atomic<bool> m_bMuted{true};
    std::atomic<bool> m_bUnbound{false};
    std::atomic<bool> m_bTourActive{false};
    std::atomic<int> m_nTourCamera{0};
    live::CTourSequence m_Tour;
    int m_nTourTimer = 0;
    bool m_bZoomEnabled = false;
    bool m_bSelected = false;
    bool m_bAlarmFrame = false;
    int m_nAlarmTimer = 0;
    bool m_bDragging = false;
    quint64 m_nPressTime = 0;  // time stamp of the last left press
    QPoint m_ptDragStart;
};
