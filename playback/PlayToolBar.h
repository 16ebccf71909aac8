// The playback toolbar under the playback window: pause/play, slower, faster, previous and next
// file, stop, snapshot, open the folder of the playing file, sound, digital zoom, frame and
// second steps (with a drop-down of step amounts), and the time, speed and file-name texts.
// Every command acts only while a file is active. GUI thread only.
#pragma once

#include <QLabel>
#include <QWidget>
#include <map>

class CPlayWindowDlg;
class QToolButton;
class QMenu;

// Command ids of the toolbar and of its menus.
enum PlayCommand : int {
    ID_PLAY_PLAY = 32778,
    ID_PLAY_PAUSE = 32779,
    ID_PLAY_SLOW = 32780,
    ID_PLAY_QUICK = 32781,
    ID_PLAY_PREVFILE = 32847,
    ID_PLAY_NEXTFILE = 32848,
    ID_PLAY_SNAPSHOT = 32849,
    ID_PLAY_OPENFOLDER = 32850,
    ID_PLAY_SOUND = 32866,
    ID_PLAY_ZOOM = 32871,
    ID_PLAY_STOP = 32872,
    ID_PLAY_STEPBACK = 32884,
    ID_PLAY_STEPFORWARD = 32885,
    ID_STEP_1S = 32887,
    ID_STEP_3S = 32888,
    ID_STEP_5S = 32889,
    ID_STEP_1F = 32890,
    ID_STEP_3F = 32891,
    ID_STEP_5F = 32892,
};

// The strip of the toolbar for a state (playing or paused, sound, zoom mode): 174, 379, 283, 378
// without zoom mode, 422, 426, 424, 428 with it.
int PlayStripId(bool paused, bool soundOn, bool zoomMode);
// Speed code after Slow / Quick.
int SlowerCode(int code);
int FasterCode(int code);
// Text id and English default of a speed code.
int SpeedTextId(int code);
const char* SpeedTextDefault(int code);
// The speed text of a code in the current language.
QString SpeedTextOf(int code);
// Step amount of a step menu command (frames negative, seconds positive); 0 for others.
int StepAmountOf(int command);

class CPlayToolBar : public QWidget {
    Q_OBJECT
public:
    explicit CPlayToolBar(QWidget* parent = nullptr);
    void SetOwnerWindow(CPlayWindowDlg* owner) { m_pOwner = owner; }

    // The button of a command (tests click it like a user).
    QToolButton* Button(int command) const;
    QMenu* StepMenu() const { return m_pStepMenu; }
    QLabel* TimeText() const { return m_pTime; }
    QLabel* SpeedText() const { return m_pSpeed; }
    QLabel* NameText() const { return m_pName; }

    bool m_bFileActive = false;
    bool PausedLook() const { return m_bPausedLook; }
    bool SoundLook() const { return m_bSoundOn; }
    int SpeedCode() const { return m_nSpeedCode; }
    void SetSpeedCode(int code) { m_nSpeedCode = code; }
    int StripId() const { return m_nStrip; }

    void OnCommand(int command);
    void OnPausePlay();
    void OnSlower();
    void OnFaster();
    void OnPreviousFile();
    void OnNextFile();
    void OnStop();
    void OnSnapshot();
    void OnOpenFileFolder();
    void OnSound();
    void OnZoomMode();
    void OnStepBackward();
    void OnStepForward();

    void ResetToPlaying();
    void SetInitialState();
    void SetEndedState();
    void ShowPaused();
    void ToggleSoundFromMenu();
    // The playing look with sound on (after a file change).
    void ShowPlayingWithSound();
    // Tool-tips and the speed text in the current language (also at a language switch).
    void ApplyLanguage();
    // The speed text of a speed code.
    void ShowSpeed(int code);

private:
    void LoadStrip();
    bool Active() const { return m_pOwner != nullptr && m_bFileActive; }
    void ShowStepMenu(QToolButton* button);

    CPlayWindowDlg* m_pOwner = nullptr;
    std::map<int, QToolButton*> m_Buttons;
    QMenu* m_pStepMenu = nullptr;
    QLabel* m_pTime = nullptr;
    QLabel* m_pSpeed = nullptr;
    QLabel* m_pName = nullptr;
    bool m_bPausedLook = false;
    bool m_bSoundOn = true;
    int m_nSpeedCode = 0;
    int m_nShownSpeed = 0;  // the code the speed text names
    int m_nStrip = 174;
};
