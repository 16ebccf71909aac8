/*
 * Implements the main window, which builds the menu and the toolbar bar and hosts CBrenvikView as
 * its central widget. Menu actions and bar buttons both end in OnCommand. Dialogs supplied
 * elsewhere are reached through openers kept in a static registry that RegisterDialog and
 * RegisterLayoutChooser fill. An application-wide event filter holds back input while g_bLocked is
 * set. customEvent logs device and group changes and passes them to the view. Closing needs a
 * login, and the grid layout is read from the parameters in the constructor and written back in
 * the destructor.
 */
#include "shell/MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProcess>
#include <QToolBar>

#include "core/controls/IconButton.h"
#include "core/controls/Prompt.h"
#include "core/controls/Resources.h"
#include "core/messages/Messages.h"
#include "core/services/Globals.h"
#include "core/services/ShellServices.h"
#include "os/ProgramDir.h"
#include "shell/AboutDlg.h"
#include "shell/BrenvikView.h"
#include "shell/KTUPropertySheet.h"
#include "shell/SessionResume.h"
#include "shell/SubToolBarDlg.h"
#include "users/login/ChangePasswordDlg.h"
#include "users/login/LoginDlg.h"
#include "users/rights/UserRights.h"

namespace {
// A function-local static, so dialogs can be registered before any frame exists;
// UpdateCommandStates reads it to decide which actions are enabled.
std::map<int, CMainFrame::DialogOpener>& Openers() {
    static std::map<int, CMainFrame::DialogOpener> o;
    return o;
}
CMainFrame::ChooserOpener& Chooser() {
    static CMainFrame::ChooserOpener c;
    return c;
}
// Indexed by id minus IDC_BAR_LAYOUT_FIRST, so the layout button range may span at most these
// eight ids; for example, the third button gives 4 cells.
const int kLayoutCounts[] = {1, 2, 4, 6, 9, 13, 16, 36};
}  // namespace

void CMainFrame::RegisterDialog(int commandId, DialogOpener opener) {
    Openers()[commandId] = std::move(opener);
}

void CMainFrame::RegisterLayoutChooser(ChooserOpener opener) {
    Chooser() = std::move(opener);
}

// An MShowType of 0 sets g_bD3DOutput to 1 and a value of 1 sets it to 0; any other value leaves
// it unchanged.
CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    CShellServices& s = Services();
    m_nViewNum = s.GetParamInt("viewnum", 4);
    m_nViewMode = s.GetParamInt("viewmode", 0);
    const int showType = s.GetParamInt("MShowType", 0);
    if (showType == 0) {
        g_bD3DOutput = 1;
    } else if (showType == 1) {
        g_bD3DOutput = 0;
    }
    g_nSmoothMode = s.GetParamInt("MSmoothMode", 0);
    const QPixmap lock = LoadResourcePixmap(299, QSize(32, 32));
    // Falls back to the forbidden cursor when the resource pixmap cannot be loaded.
    m_lockCursor = lock.isNull() ? QCursor(Qt::ForbiddenCursor) : QCursor(lock);

    setWindowTitle(QString());
    s.LoadSavedLanguage();
    BuildMenu();
    m_pBar = new CSubToolBarDlg(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
    toolbar->addWidget(m_pBar);
    addToolBar(Qt::TopToolBarArea, toolbar);
    connect(m_pBar, &CSubToolBarDlg::command, this, &CMainFrame::OnCommand);
    QPalette pal = menuBar()->palette();
    pal.setColor(QPalette::Window, QColor(0xE5, 0xED, 0xF0));
    menuBar()->setPalette(pal);
    menuBar()->setAutoFillBackground(true);

    // The view is made after the bar because the activePageChanged connection below refers to
    // m_pBar. OnInitialUpdate comes last, after every signal is connected, so whatever the view
    // emits from it is handled.
    m_pView = new CBrenvikView(this);
    setCentralWidget(m_pView);
    connect(m_pView, &CBrenvikView::lockRequested, this, [this]() { ToggleLock(); });
    connect(m_pView, &CBrenvikView::loginCancelled, this, [this]() {
        // Marks the close as confirmed so that closeEvent does not ask for a login again.
        m_bCloseConfirmed = true;
        close();
    });
    m_pView->ApplyLanguage(menuBar());
    UpdateCommandStates();
    // Every object's events in the application now pass through eventFilter until the destructor
    // removes it.
    qApp->installEventFilter(this);
    connect(m_pView->GetSheet(), &CKTUPropertySheet::activePageChanged, m_pBar,
            [this](int page) { m_pBar->SetLiveButtonsEnabled(page == 0); });
    m_pView->OnInitialUpdate();
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    CShellServices& s = Services();
    s.SetParamInt("viewnum", m_nViewNum);
    s.SetParamInt("viewmode", m_nViewMode);
}

// Keeps the action in m_actions under its command id and also as the "cmdId" property; a repeated
// id replaces the map entry, but the earlier action stays in the menu and connected.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const char* text) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setProperty("cmdId", id);
    connect(a, &QAction::triggered, this, [this, id]() { OnCommand(id); });
    m_actions[id] = a;
    return a;
}

QAction* CMainFrame::Action(int commandId) const {
    auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenu() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    AddCommand(file, ID_LOCK, "Lock");
    AddCommand(file, ID_APP_EXIT, "Exit");
    QMenu* settings = bar->addMenu(QStringLiteral("&Settings"));
    AddCommand(settings, ID_DEVICE_MANAGER, "Device Manager");
    AddCommand(settings, ID_SEARCH_DEVICE, "Search Device");
    AddCommand(settings, ID_ALARM_SCHEDULE, "Alarm Schedule");
    AddCommand(settings, ID_RECORD_SCHEDULE, "Record Schedule");
    AddCommand(settings, ID_CHANGE_PASSWORD, "Change Password");
    AddCommand(settings, ID_LOCAL_SETTINGS, "Local Settings");
    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    m_pLanguageMenu = tools->addMenu(QStringLiteral("Change Language"));
    AddCommand(tools, ID_LOG_MANAGEMENT, "Log Management");
    AddCommand(tools, ID_SEARCH_TOOL, "Search Tool");
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    AddCommand(help, ID_APP_ABOUT, "About");

    // The language actions are made checkable and put in one exclusive group; the action that is
    // already checked becomes the current language, and if none is checked m_pCurrentLanguage is
    // left as it was.
    Services().BuildLanguageMenu(m_pLanguageMenu);
    auto* group = new QActionGroup(m_pLanguageMenu);
    group->setExclusive(true);
    for (QAction* a : m_pLanguageMenu->actions()) {
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a]() { OnLanguage(a); });
        if (a->isChecked()) {
            m_pCurrentLanguage = a;
        }
    }
}

void CMainFrame::UpdateCommandStates() {
    // Dialogs that another part of the program supplies stay disabled until it is there.
    for (int id : {ID_DEVICE_MANAGER, ID_SEARCH_DEVICE, ID_ALARM_SCHEDULE, ID_RECORD_SCHEDULE,
                   ID_LOCAL_SETTINGS, ID_LOG_MANAGEMENT}) {
        if (QAction* a = Action(id)) {
            a->setEnabled(Openers().count(id) != 0);
        }
    }
    // The bar's device button opens the same device manager dialog, so it follows that opener's
    // registration.
    if (CIconButton* b = m_pBar->Button(IDC_BAR_DEVICE)) {
        b->setEnabled(Openers().count(ID_DEVICE_MANAGER) != 0);
    }
    if (CIconButton* b = m_pBar->Button(IDC_BAR_CHOOSER)) {
        b->setEnabled(static_cast<bool>(Chooser()));
    }
}

// CheckUserRights returning non-zero allows the command; the dialog opener runs only if one is
// registered and not empty, otherwise the command does nothing.
void CMainFrame::OnCommand(int id) {
    auto openDialog = [this](int cmd) {
        auto it = Openers().find(cmd);
        if (it != Openers().end() && it->second) {
            it->second(this);
        }
    };
    CShellServices& s = Services();
    switch (id) {
        case ID_DEVICE_MANAGER:
        case ID_ALARM_SCHEDULE:
        case ID_RECORD_SCHEDULE:
        case ID_LOG_MANAGEMENT:
            if (CheckUserRights(this) != 0) {
                openDialog(id);
            }
            return;
        case ID_SEARCH_DEVICE:
            if (CheckUserRights(this) == 0) {
                return;
            }
            // Searching for devices needs at least one group; without one the user gets a prompt
            // instead.
            if (s.CountGroups() <= 0) {
                ShowPrompt(this, s.Text(900150, "Please select a group first."));
                return;
            }
            openDialog(id);
            return;
        case IDC_BAR_DEVICE:
            // The bar's device button also needs an active page before the device manager opens.
            if (CheckUserRights(this) != 0 && m_pView->HasActivePage() != 0) {
                openDialog(ID_DEVICE_MANAGER);
            }
            return;
        case ID_CHANGE_PASSWORD: {
            CChangePasswordDlg dlg(this);
            dlg.exec();
            return;
        }
        case ID_LOCAL_SETTINGS:
            // Local settings open without a rights check.
            openDialog(id);
            return;
        case ID_SEARCH_TOOL:
            StartSearchTool();
            return;
        case ID_LOCK:
        case IDC_BAR_LOCK:
            ToggleLock();
            return;
        case ID_APP_EXIT:
            close();
            return;
        case ID_APP_ABOUT: {
            CAboutDlg dlg(this);
            dlg.exec();
            return;
        }
        case IDC_BAR_FULLSCREEN:
            // The same command enters or leaves full screen, depending on g_bFullScreen.
            if (g_bFullScreen.load() != 0) {
                m_pView->LeaveFullScreen();
            } else {
                m_pView->EnterFullScreen();
            }
            return;
        case IDC_BAR_TITLEBARS:
            if (m_pView->IsLivePageActive() != 0) {
                // The flag is flipped and the grid rebuilt only while the Live page is active; on
                // other pages the button does nothing.
                g_bHideCellTitleBars = g_bHideCellTitleBars.load() != 0 ? 0 : 1;
                m_pView->RebuildLiveGrid();
            }
            return;
        case IDC_BAR_PTZ:
            if (m_pView->IsLivePageActive() != 0) {
                g_bHidePtzPanel = g_bHidePtzPanel.load() != 0 ? 0 : 1;
                m_pView->RelayoutLiveTree();
            }
            return;
        case IDC_BAR_CHOOSER:
            if (m_pView->IsLivePageActive() != 0 && Chooser()) {
                CIconButton* b = m_pBar->Button(IDC_BAR_CHOOSER);
                // The chooser opens just below the button, 2 pixels under its bottom edge, in
                // screen coordinates.
                Chooser()(this, b->mapToGlobal(QPoint(0, b->height() + 2)));
            }
            return;
        default:
            break;
    }
    if (id >= IDC_BAR_LAYOUT_FIRST && id <= IDC_BAR_LAYOUT_LAST && m_pView->IsLivePageActive() != 0) {
        const int count = kLayoutCounts[id - IDC_BAR_LAYOUT_FIRST];
        // Choosing the current count again re-lays the grid, except for the single cell.
        if (id == IDC_BAR_LAYOUT_FIRST && m_nViewNum == 1) {
            return;
        }
        m_nViewNum = count;
        // Mode 2 is used only for the two-cell button. For example, the fourth button gives 6
        // cells in mode 0 and the second gives 2 cells in mode 2; the new layout goes to the view,
        // and the destructor saves it.
        m_nViewMode = id == IDC_BAR_LAYOUT_FIRST + 1 ? 2 : 0;
        m_pView->ChangeLiveLayout(m_nViewNum, m_nViewMode);
    }
}

void CMainFrame::OnLanguage(QAction* item) {
    // Choosing the language that is already current does nothing.
    if (item == m_pCurrentLanguage) {
        return;
    }
    m_pCurrentLanguage = item;
    // The action's text, cut to 259 characters, names the language; then the view's menu texts and
    // the bar are translated again.
    Services().SelectLanguage(item->text().left(259));
    item->setChecked(true);
    m_pView->ApplyLanguage(menuBar());
    m_pBar->ApplyLanguage();
}

bool CMainFrame::StartSearchTool() {
    // By absolute path with an argument vector: no shell, no search path.
    const QString path = QString::fromStdString(OsProgramPath("Scoutlet"));
    return QProcess::startDetached(path, QStringList());
}

// Locking disables the bar and the menu and shows the lock cursor; unlocking enables them and
// restores the default cursor.
void CMainFrame::ApplyLockState() {
    const bool locked = g_bLocked.load() != 0;
    m_pBar->setEnabled(!locked);
    menuBar()->setEnabled(!locked);
    if (locked) {
        setCursor(m_lockCursor);
    } else {
        unsetCursor();
    }
}

void CMainFrame::ToggleLock() {
    // m_bInUnlock is true while the view handles an unlock, so clicks inside that step do not make
    // eventFilter call ToggleLock again.
    m_bInUnlock = g_bLocked.load() != 0;
    m_pView->ToggleLock();
    m_bInUnlock = false;
    ApplyLockState();
}

// The close goes ahead without questions only when already confirmed; otherwise a login dialog
// must be accepted, or the close is ignored and the window stays open.
void CMainFrame::closeEvent(QCloseEvent* e) {
    if (m_bCloseConfirmed) {
        e->accept();
        return;
    }
    CLoginDlg dlg(1, 1, this);
    if (CBrenvikView::RunLogin(dlg) != QDialog::Accepted) {
        e->ignore();
        return;
    }
    // Live streams stop before the session ends and the log row is written.
    if (CLivePageBase* live = m_pView->LivePage()) {
        live->StopRunning();
    }
    m_bCloseConfirmed = true;
    shell::EndSession();  // logged off: a restart must ask again
    Services().WriteLog(0, 1, -1, std::string());
    e->accept();
}

void CMainFrame::customEvent(QEvent* e) {
    CShellServices& s = Services();
    const int msg = UwmMessageOf(e);
    // A negative value means the event is not one of the program's messages, so the base class
    // handles it.
    if (msg < 0) {
        QMainWindow::customEvent(e);
        return;
    }
    // Every handled message carries the camera or group id in its LParam.
    const int id = int(static_cast<UwmEvent*>(e)->LParam());
    switch (msg) {
        case UWM_DEVICE_DELETED:
            m_pView->OnCameraDeleted(id);
            break;
        case UWM_DEVICE_ADDED:
            // Additions and changes are logged with the device or group name before the view
            // updates; a deleted device is not logged here.
            s.WriteLog(0, LOG_EVENT_ADD, LOG_OBJECT_CAMERA, s.DeviceNameOfCamera(id));
            m_pView->OnCameraAdded(id);
            break;
        case UWM_DEVICE_MODIFIED:
            s.WriteLog(0, LOG_EVENT_MODIFY, LOG_OBJECT_CAMERA, s.DeviceNameOfCamera(id));
            m_pView->OnCameraModified(id);
            break;
        case UWM_GROUP_ADDED:
            s.WriteLog(0, LOG_EVENT_ADD, LOG_OBJECT_GROUP, s.GroupName(id));
            m_pView->OnGroupAdded(id);
            break;
        case UWM_GROUP_DELETED:
            s.WriteLog(0, LOG_EVENT_DELETE, LOG_OBJECT_GROUP, s.GroupName(id));
            m_pView->OnGroupDeleted(id);
            break;
        case UWM_GROUP_RENAMED:
            s.WriteLog(0, LOG_EVENT_MODIFY, LOG_OBJECT_GROUP, s.GroupName(id));
            m_pView->OnGroupRenamed(id);
            break;
        case UWM_RECORD_ENABLE_CHANGED:
        case UWM_ALARM_ENABLE_CHANGED:
            m_pView->OnEnableChanged(id);
            break;
        case UWM_RESUME_LIVE:
            m_pView->ReactivateLivePage();
            break;
        default:
            break;
    }
}

bool CMainFrame::IsOwnWidget(QObject* o) const {
    // Widgets only: the window system's own objects pass events on to the widgets.
    auto* w = qobject_cast<QWidget*>(o);
    if (w == nullptr) {
        return false;
    }
    // In full screen the Live page stands as a window of its own; it is still part of this one.
    const QWidget* top = w->window();
    // Compares the top-level window, so widgets in any child of this window, or of the full-screen
    // Live page, count as its own.
    return top == this || (m_pView != nullptr && top == m_pView->LivePage());
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type t = e->type();
    const bool key = t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride ||
                     t == QEvent::Shortcut;
    const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
                       t == QEvent::MouseButtonRelease || t == QEvent::Wheel ||
                       t == QEvent::NonClientAreaMouseButtonPress;
    // Only this window and its children; dialogs and other windows keep their keys.
    if ((!key && !mouse) || !IsOwnWidget(watched)) {
        // Events of other kinds, and events for widgets of other windows, go on unchanged.
        return QMainWindow::eventFilter(watched, e);
    }
    if (g_bLocked.load() != 0) {
        // While locked nothing reaches the menu or the pages; a click asks for the password.
        if ((t == QEvent::MouseButtonPress || t == QEvent::NonClientAreaMouseButtonPress) && !m_bInUnlock) {
            ToggleLock();
        }
        return true;
    }
    if (t == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Return, Enter and Escape presses aimed at this window are always swallowed, also outside
        // full screen, where they just have no effect.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
            if (g_bFullScreen.load() != 0) {
                m_pView->LeaveFullScreen();
            }
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}
