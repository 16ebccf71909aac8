// The playback area of the Playback page: one video window that shows what the global record
// player plays, a position slider and the playback toolbar. One file plays at a time; a one-second
// timer moves the slider and the time text and goes on to the next file when one ends. GUI thread
// only; the player's threads reach the video window alone.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

class CColorSliderCtrl;
class CPlayDlg;
class CPlayToolBar;
class CVideoWnd;

class CPlayWindowDlg : public QWidget {
    Q_OBJECT
public:
    enum { kTimerTimeline = 1001, kTimerList = 1002 };
    explicit CPlayWindowDlg(CPlayDlg* page, QWidget* parent = nullptr);
    ~CPlayWindowDlg() override;

    void PlayTimelineFile(const std::string& path, int offsetSeconds, const std::string& name);
    void PlayListFile(const std::string& path, const std::string& name);
    void StopPlay();
    void HidePlayTexts();
    void Pause();
    void Resume();
    void SetSpeed(int code);
    void StepForward();
    void StepBackward();
    void PreviousFile();
    void NextFile();
    void Snapshot();
    void OpenFileFolder();
    void SoundOn();
    void SoundOff();
    void EnterFullScreen();
    void ExitFullScreen();
    void PauseForPageLeave();
    void Relayout();

    CVideoWnd* Video() const { return m_pVideo; }
    CColorSliderCtrl* Slider() const { return m_pSlider; }
    CPlayToolBar* ToolBar() const { return m_pToolBar; }
    const std::string& PlayingPath() const { return m_strPath; }
    bool IsPlaying() const { return m_bPlaying; }
    bool IsStillWritten() const { return m_bStillWritten; }
    bool IsPaused() const { return m_bPaused; }
    bool IsMuted() const { return m_bMuted; }
    bool IsFullScreen() const { return m_bFullScreen; }
    int ActiveTimer() const { return m_Timer.isActive() ? m_nTimerKind : 0; }
    int StepAmount() const { return m_nStepAmount; }
    void SetStepAmount(int amount) { m_nStepAmount = amount; }
    bool ZoomMode() const { return m_bZoomMode; }
    void SetZoomMode(bool on);
    // One timer turn (also what the timer runs).
    void OnTimer();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void StartFile(const std::string& path, int offset, const std::string& name, int timerKind);
    void RefreshTime();
    // The time text and the slider's range for the player's time and length.
    void ShowTime(int cur, int total);
    // Moves to the next or previous file of the list or the time line.
    void ChangeFile(bool next);
    void ShowContextMenu(const QPoint& globalPos);

    CPlayDlg* m_pPage = nullptr;
    CVideoWnd* m_pVideo = nullptr;
    CColorSliderCtrl* m_pSlider = nullptr;
    CPlayToolBar* m_pToolBar = nullptr;
    QTimer m_Timer;
    int m_nTimerKind = 0;
    std::string m_strPath;
    int m_nStartOffset = 0;
    int m_nSeekTarget = 0;
    bool m_bPlaying = false;
    // The file was still being written when it started: the player knows no length or time for it.
    bool m_bStillWritten = false;
    bool m_bPaused = false;
    bool m_bMuted = false;
    bool m_bZoomMode = false;
    QPoint m_ptLastWheel{-1, -1};  // video window point of the last zoom step and its centre
    QPoint m_ptLastCentre;
    int m_nStepAmount = -1;
    bool m_bFullScreen = false;
    QWidget* m_pSavedParent = nullptr;
    QRect m_SavedGeometry;
};
