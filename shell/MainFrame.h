#pragma once

#include <QCursor>
#include <QMainWindow>
#include <functional>
#include <map>

class CBrenvikView;
class CSubToolBarDlg;
class QAction;
class QMenu;

// Command ids of the menu and the dialog bar.
enum : int {
    ID_DEVICE_MANAGER = 32771,
    ID_SEARCH_DEVICE = 32831,
    ID_ALARM_SCHEDULE = 32794,
    ID_RECORD_SCHEDULE = 32811,
    ID_CHANGE_PASSWORD = 32810,
    ID_LOCAL_SETTINGS = 32813,
    ID_LOG_MANAGEMENT = 32851,
    ID_SEARCH_TOOL = 32852,
    ID_LOCK = 32809,
    ID_APP_EXIT = 57665,
    ID_APP_ABOUT = 57664,
    IDC_BAR_FULLSCREEN = 1000,
    IDC_BAR_LOCK = 1001,
    IDC_BAR_TITLEBARS = 1002,
    IDC_BAR_DEVICE = 1003,
    IDC_BAR_LAYOUT_FIRST = 1034,
    IDC_BAR_LAYOUT_LAST = 1041,
    IDC_BAR_CHOOSER = 1124,
    IDC_BAR_PTZ = 1125,
};

// The main window: menu, dialog bar, layout settings, rights-checked commands, the pages'
// change notifications (with their event-log rows), lock and log-off.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Dialogs of other parts of the program, opened by command id with the frame as parent.
    // A command without one is shown disabled.
    using DialogOpener = std::function<void(QWidget* parent)>;
    static void RegisterDialog(int commandId, DialogOpener opener);
    // Where the layout chooser opens (below its dialog-bar button).
    using ChooserOpener = std::function<void(QWidget* parent, const QPoint& topLeft)>;
    static void RegisterLayoutChooser(ChooserOpener opener);

    CBrenvikView* GetView() const { return m_pView; }
    CSubToolBarDlg* GetDialogBar() const { return m_pBar; }
    QAction* Action(int commandId) const;
    // Runs a command as the menu or the dialog bar would.
    void OnCommand(int id);
    void ToggleLock();
    void OnLanguage(QAction* item);
    int m_nViewNum = 4;
    int m_nViewMode = 0;
    // Log-off has been confirmed: the window closes for good.
    bool IsClosingConfirmed() const { return m_bCloseConfirmed; }
    // Starts the device-search tool; false when it cannot be started.
    static bool StartSearchTool();

protected:
    void closeEvent(QCloseEvent* e) override;
    void customEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildMenu();
    QAction* AddCommand(QMenu* menu, int id, const char* text);
    void UpdateCommandStates();
    bool IsOwnWidget(QObject* o) const;
    void ApplyLockState();

    CBrenvikView* m_pView = nullptr;
    CSubToolBarDlg* m_pBar = nullptr;
    QMenu* m_pLanguageMenu = nullptr;
    QAction* m_pCurrentLanguage = nullptr;
    std::map<int, QAction*> m_actions;
    QCursor m_lockCursor;
    bool m_bCloseConfirmed = false;
    bool m_bInUnlock = false;
};
