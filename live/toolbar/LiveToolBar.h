// The small toolbar in a live cell's title bar: record, sound, snapshot, display, stop display,
// digital zoom, full screen, talk-back and the stream choice (main, sub, automatic). It acts on
// its owner cell and shows four switches (recording, sound, zoom, talk) in its strip.
//
// Threads: the buttons and the cell's commands run on the GUI thread. ResetState, StopTalk and
// ShowAudio may also come from the page's workers (the cell is reset by the housekeeping thread,
// its sound switched by the connection pass): they touch only atomics and the SIP client, and
// ask for the repaint through the event loop.
#pragma once

#include <QWidget>
#include <atomic>

class CLiveCellDlg;
class QToolButton;

class CLiveToolBar : public QWidget {
    Q_OBJECT
public:
    enum Command {
        kCmdRecord = 32773,
        kCmdAudio = 32861,
        kCmdSnapshot = 32795,
        kCmdDisplay = 32802,
        kCmdStopDisplay = 32803,
        kCmdZoom = 32870,
        kCmdFullScreen = 32799,
        kCmdTalk = 32897,
        kCmdStream = 32914,
    };
    static constexpr int kButtonCount = 9;
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 16;

    explicit CLiveToolBar(QWidget* parent = nullptr);

    void SetOwnerCell(CLiveCellDlg* cell) { m_pCell = cell; }
    // The cell changed its camera: recording, zoom and talk off (a running call is ended).
    void ResetState();
    // The sound icon after the page switched sounds (mute all, mute others, a camera reopened).
    void RefreshAudioIcon();
    // Another camera was selected: this cell's call ends.
    void StopTalk();
    // The cell's own sound switch, shown as it is (any thread).
    void ShowAudio(bool on);
    // The cell menu's "Mute".
    void ToggleAudio() { OnAudio(); }

    bool IsRecording() const { return m_bRecording.load(); }
    bool IsAudio() const { return m_bAudio.load(); }
    bool IsZoom() const { return m_bZoom.load(); }
    bool IsTalking() const { return m_bTalking.load(); }
    // The strip that shows the four switches (talk, audio, recording, zoom).
    int StripId() const;
    static int StripId(bool talk, bool audio, bool recording, bool zoom);

    QToolButton* Button(int command) const;
    // Tool-tip of a command: the language's PROMPT text of command + 800000, else the default.
    static QString ToolTipText(int command);

    // Port dialled for talk-back on the camera (5060; tests use a local peer's port).
    static void SetTalkPort(int port);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnCommand(int command);
    void OnRecord();
    void OnAudio();
    void OnSnapshot();
    void OnDisplay();
    void OnStopDisplay();
    void OnZoom();
    void OnFullScreen();
    void OnTalk();
    void OnStream();
    // Bound, not touring; with display also running.
    bool CellReady(bool needDisplay) const;
    void UpdateStrip();
    void RequestStrip();

    CLiveCellDlg* m_pCell = nullptr;
    std::atomic<bool> m_bRecording{false};
    std::atomic<bool> m_bAudio{false};
    std::atomic<bool> m_bZoom{false};
    std::atomic<bool> m_bTalking{false};
    std::atomic<bool> m_bStripPending{false};
    int m_nShownStrip = -1;
};
