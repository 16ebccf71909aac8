/*
 * Hosts the Live, Playback and Map pages in a property sheet. It routes camera and group changes
 * to the pages, forwards Live and Playback commands only to the page that takes them, and runs the
 * start-up login and the screen lock. Pages come from factories registered before the view is
 * built, and an empty slot gets a placeholder. The login dialog can also run through a registered
 * runner. On each tab switch the page left is deactivated before the new one is activated.
 * m_nLockState is 1 after OnInitialUpdate, goes to 2 on locking, and returns to 1 only on an
 * accepted login.
 */
#include "shell/BrenvikView.h"

#include <QPainter>
#include <QTimer>
#include <array>

#include "core/controls/ColorTabCtrl.h"
#include "core/log/Trace.h"
#include "core/services/Globals.h"
#include "core/services/ShellServices.h"
#include "shell/KTUPropertySheet.h"
#include "shell/PlaceholderPage.h"
#include "shell/SessionResume.h"
#include "users/login/LoginDlg.h"
#include "users/rights/UserRights.h"

namespace {
// Function-local statics: factories and the runner exist before any view, with no global
// construction order to respect.
std::array<PageFactory, 3>& Factories() {
    static std::array<PageFactory, 3> f;
    return f;
}
CBrenvikView::DialogRunner& Runner() {
    static CBrenvikView::DialogRunner r;
    return r;
}
}  // namespace

// Indices outside 0..2 are ignored. Only the constructor reads the factories, so they must be set
// before a view is built.
void CBrenvikView::SetPageFactory(int index, PageFactory factory) {
    if (index >= 0 && index < 3) {
        Factories()[size_t(index)] = std::move(factory);
    }
}

void CBrenvikView::SetLoginRunner(DialogRunner runner) {
    Runner() = std::move(runner);
}

int CBrenvikView::RunLogin(CLoginDlg& dlg) {
    // An empty runner falls back to the dialog's own modal exec().
    return Runner() ? Runner()(dlg) : dlg.exec();
}

CBrenvikView::CBrenvikView(QWidget* parent) : QWidget(parent) {
    m_pSheet = new CKTUPropertySheet(this);
    const char* titles[] = {"Live", "Playback", "Map"};
    for (int i = 0; i < 3; ++i) {
        // A factory that is empty or returns null is replaced by a placeholder, so each of the
        // three tabs is filled.
        CPageBase* page = Factories()[size_t(i)] ? Factories()[size_t(i)](m_pSheet) : nullptr;
        if (page == nullptr) {
            page = new CPlaceholderPage(m_pSheet);
        }
        m_pSheet->AddPage(page, QString::fromUtf8(titles[i]));
    }
    connect(m_pSheet, &CKTUPropertySheet::activePageChanged, this, [this](int i) {
        // Re-selecting the active tab does nothing. m_nActivePage is updated before the hooks run,
        // so a hook that reads it already sees the new index.
        if (i == m_nActivePage) {
            return;
        }
        CPageBase* left = Page(m_nActivePage);
        m_nActivePage = i;
        if (left != nullptr) {
            left->OnDeactivated();
        }
        if (CPageBase* p = Page(i)) {
            p->OnActivated();
        }
    });
    // Records the tab the sheet shows after AddPage; no activation hook runs for it.
    m_nActivePage = m_pSheet->GetActiveIndex();
}

CBrenvikView::~CBrenvikView() {
    // Pages go in the order Map, Playback, Live, then the sheet.
    for (int i = 2; i >= 0; --i) {
        // Deleting a Qt child removes it from its parent, so the sheet does not delete these pages
        // again.
        delete Page(i);
    }
}

CPageBase* CBrenvikView::Page(int index) const {
    // Null when the page is not a CPageBase, and every caller checks for that.
    return qobject_cast<CPageBase*>(m_pSheet->GetPage(index));
}

CPlaybackPageBase* CBrenvikView::PlayPage() const {
    return qobject_cast<CPlaybackPageBase*>(Page(1));
}

CLivePageBase* CBrenvikView::LivePage() const {
    return qobject_cast<CLivePageBase*>(Page(0));
}

void CBrenvikView::OnInitialUpdate() {
    // 1 is the unlocked state that ToggleLock locks from.
    m_nLockState = 1;
    // Both other pages are made ready before the Live page is shown.
    m_pSheet->SetActivePage(1);
    m_pSheet->SetActivePage(2);
    if (CLivePageBase* live = LivePage()) {
        // The Live page is marked ready before it becomes active, so its activation finds it
        // ready.
        live->SetReady(true);
    }
    m_pSheet->SetActivePage(0);
    m_pSheet->show();
    // The login runs 500 ms later from the event loop, after the sheet is shown. A failed login is
    // reported through loginCancelled, since there is no caller to return to.
    QTimer::singleShot(500, this, [this]() {
        if (!RunStartupLogin()) {
            emit loginCancelled();
        }
    });
}

void CBrenvikView::ForEachPage(const std::function<void(CPageBase*)>& f) {
    for (int i = 0; i < 3; ++i) {
        if (CPageBase* p = Page(i)) {
            f(p);
        }
    }
}

void CBrenvikView::OnCameraAdded(int id) {
    // Change codes: 0 added, 1 deleted, 2 modified, 4 status go to every page, while 3 (enable)
    // goes to the Live page alone.
    ForEachPage([id](CPageBase* p) { p->UpdateCameraItem(0, id); });
}
void CBrenvikView::OnCameraDeleted(int id) {
    ForEachPage([id](CPageBase* p) { p->UpdateCameraItem(1, id); });
}
void CBrenvikView::OnCameraModified(int id) {
    ForEachPage([id](CPageBase* p) { p->UpdateCameraItem(2, id); });
}
void CBrenvikView::OnCameraStatusChanged(int id) {
    ForEachPage([id](CPageBase* p) { p->UpdateCameraItem(4, id); });
}
void CBrenvikView::OnEnableChanged(int id) {
    if (CPageBase* live = Page(0)) {
        live->UpdateCameraItem(3, id);
    }
}
void CBrenvikView::OnGroupAdded(int id) {
    ForEachPage([id](CPageBase* p) { p->AddGroupItem(id); });
}
void CBrenvikView::OnGroupDeleted(int id) {
    ForEachPage([id](CPageBase* p) { p->DeleteGroupItem(id); });
}
void CBrenvikView::OnGroupRenamed(int id) {
    ForEachPage([id](CPageBase* p) { p->RenameGroupItem(id); });
}

int CBrenvikView::IsLivePageActive() const {
    return m_pSheet->GetActiveIndex() == 0 ? 1 : 0;
}

int CBrenvikView::HasActivePage() const {
    const int i = m_pSheet->GetActiveIndex();
    // 1 only when the sheet's active index is one of the three pages.
    return i >= 0 && i <= 2 ? 1 : 0;
}

void CBrenvikView::ReactivateLivePage() {
    // This and the Live commands below act only while the Live tab is showing, and do nothing
    // otherwise.
    if (IsLivePageActive() != 0 && LivePage() != nullptr) {
        LivePage()->OnActivated();
    }
}

void CBrenvikView::ChangeLiveLayout(int viewNum, int viewMode) {
    if (IsLivePageActive() != 0 && LivePage() != nullptr) {
        // The layout is set, any enlarged cell is reset, and then the grid is rebuilt, in that
        // order.
        LivePage()->SetLayout(viewNum, viewMode);
        LivePage()->ResetEnlarged();
        LivePage()->RebuildGrid();
    }
}

void CBrenvikView::RebuildLiveGrid() {
    if (IsLivePageActive() != 0 && LivePage() != nullptr) {
        LivePage()->RebuildGrid();
    }
}

void CBrenvikView::RelayoutLiveTree() {
    if (IsLivePageActive() != 0 && LivePage() != nullptr) {
        LivePage()->ApplyPtzPanelVisibility();
    }
}

void CBrenvikView::EnterFullScreen() {
    if (IsLivePageActive() != 0 && LivePage() != nullptr) {
        LivePage()->EnterFullScreen();
        // g_bFullScreen changes only when the call actually reached the page.
        g_bFullScreen = 1;
    }
}

void CBrenvikView::LeaveFullScreen() {
    if (IsLivePageActive() != 0 && LivePage() != nullptr) {
        LivePage()->LeaveFullScreen();
        g_bFullScreen = 0;
    }
}

void CBrenvikView::ApplyLanguage(QWidget* menuBar) {
    CShellServices& s = Services();
    if (menuBar != nullptr) {
        s.TranslateMenu(menuBar, "MENU");
    }
    // Tab titles use translated text with an English default, and each page then re-translates
    // itself.
    m_pSheet->SetTabTitle(0, s.Text(600002, "Live"));
    m_pSheet->SetTabTitle(1, s.Text(600003, "Playback"));
    m_pSheet->SetTabTitle(2, s.Text(600004, "Map"));
    ForEachPage([](CPageBase* p) { p->ApplyLanguage(); });
}

bool CBrenvikView::RunStartupLogin() {
    CShellServices& s = Services();
    UserRow autoRow;
    const bool haveAutoRow = s.GetAutoLoginUser(autoRow);
    TraceA(1, "=====Login=====");
    std::string user;
    bool resumeLocked = false;
    // Restarted by the watchdog after the program died: the session goes on without a prompt,
    // so recording comes back unattended.
    if (const auto resumed = shell::TakeResumedSession()) {
        UserRow row;
        if (s.GetUser(resumed->user, row)) {
            user = resumed->user;
            resumeLocked = resumed->locked;
            TraceA(1, "=====Session of %s resumed after a restart=====", user.c_str());
        }
    }
    // "-auto" logs in the remembered user only when that user's row was flagged for automatic
    // login at a password login; the flag is the permission, not the command line.
    if (user.empty() && g_bAutoLogin.load() != 0) {
        // The saved name defaults to "admin" and is capped at 63 characters.
        const std::string saved = s.GetParamText("saveusername", "admin").substr(0, 63);
        UserRow row;
        if (s.GetUser(saved, row) && row.autologin == 1) {
            user = saved;
        }
    } else if (user.empty() && haveAutoRow) {
        user = autoRow.userid;
    }
    if (!user.empty()) {
        g_bLoggedIn = 1;
        s.SetLogUser(user);
        // Only this path sets g_bAdministrator here; the dialog path below does not touch it.
        g_bAdministrator = IsAdministratorName(user.c_str()) ? 1 : 0;
    } else {
        CLoginDlg dlg(0, 1, this);
        // Cancelling stops the Live page and ends the start-up login with false.
        if (RunLogin(dlg) != QDialog::Accepted) {
            if (CLivePageBase* live = LivePage()) {
                live->StopRunning();
            }
            return false;
        }
        g_bLoggedIn = 1;
        // The name from the dialog is capped at 63 characters, like the saved name.
        user = dlg.m_strUserName.toStdString().substr(0, 63);
        s.SetLogUser(user);
    }
    // The session is always saved unlocked. A resumed locked session locks again through
    // lockRequested.
    shell::SaveSession(user, false);
    TraceA(1, "=====Login success=====");
    s.WriteLog(0, LOG_EVENT_LOGIN, LOG_OBJECT_NONE, std::string());
    if (resumeLocked) {
        emit lockRequested();
    }
    return true;
}

void CBrenvikView::ToggleLock() {
    CShellServices& s = Services();
    // g_bLocked is set on every call, unlocking included. It returns to 0 only on an accepted
    // login, so a cancelled unlock leaves the view disabled and locked.
    g_bLocked = 1;
    if (m_nLockState == 1) {
        setEnabled(false);
        m_nLockState = 2;
        shell::SetSessionLocked(true);
        s.WriteLog(0, LOG_EVENT_LOCK, LOG_OBJECT_NONE, std::string());
        return;
    }
    CLoginDlg dlg(0, 0, this);
    if (RunLogin(dlg) == QDialog::Accepted) {
        setEnabled(true);
        g_bLocked = 0;
        m_nLockState = 1;
        shell::SetSessionLocked(false);
        s.WriteLog(0, LOG_EVENT_UNLOCK, LOG_OBJECT_NONE, std::string());
    }
}

int CBrenvikView::SearchDay(int typeIndex, const QString& day, const QString& day8) {
    // Playback commands go to the Playback page when there is one. Queries answer 0 without it.
    return PlayPage() != nullptr ? PlayPage()->SearchDay(typeIndex, day, day8) : 0;
}
void CBrenvikView::SearchRange(const QString& root, int y1, int m1, int d1, int y2, int m2, int d2,
                               const QString& startTime, const QString& endTime, int typeIndex) {
    if (PlayPage() != nullptr) {
        PlayPage()->SearchRange(root, y1, m1, d1, y2, m2, d2, startTime, endTime, typeIndex);
    }
}
void CBrenvikView::OpenFolder(const QString& pattern, const QString& folder) {
    if (PlayPage() != nullptr) {
        PlayPage()->OpenFolder(pattern, folder);
    }
}
void CBrenvikView::PlaySingleFile(const QString& path, const QString& name) {
    if (PlayPage() != nullptr) {
        PlayPage()->PlaySingleFile(path, name);
    }
}
void CBrenvikView::OpenFile(const QString& path, const QString& name) {
    if (PlayPage() != nullptr) {
        PlayPage()->OpenFile(path, name);
    }
}
int CBrenvikView::CheckCameraSelected() {
    return PlayPage() != nullptr ? PlayPage()->CheckCameraSelected() : 0;
}
void CBrenvikView::ClearResults() {
    if (PlayPage() != nullptr) {
        PlayPage()->ClearResults();
    }
}
void CBrenvikView::ShowTimelineMode() {
    if (PlayPage() != nullptr) {
        PlayPage()->ShowTimelineMode();
    }
}
void CBrenvikView::ShowListMode() {
    if (PlayPage() != nullptr) {
        PlayPage()->ShowListMode();
    }
}

void CBrenvikView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The sheet is inset by half the margin on each side, and paintEvent fills both strips with
    // the button colour.
    m_pSheet->setGeometry(m_nMargin / 2, 0, width() - m_nMargin, height());
}

void CBrenvikView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(0, 0, m_nMargin / 2, height(), face);
    p.fillRect(width() - m_nMargin / 2, 0, m_nMargin / 2, height(), face);
}
