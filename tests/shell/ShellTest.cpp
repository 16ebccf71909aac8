/*
 * Exercises the main window and its parts through ShellFixture: most tests call Open() and then
 * check the program-wide flags (g_bLoggedIn, g_bLocked, g_bAdministrator, g_bFullScreen), the log
 * rows counted by Rows() and the pages reached through PageAt. The fixture fields answer and
 * password decide how each login or unlock dialog ends, and loginDialogs counts how many were
 * shown. Page factories and dialog openers are set on classes rather than on the frame, so tests
 * that change them put them back before ending. The free-standing tests make a ShellFixture object
 * before building the sheet, the dialog bar or the command-line checks.
 */
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "ShellFixture.h"
#include "core/controls/IconButton.h"
#include "core/controls/Sliders.h"
#include "core/messages/Messages.h"
#include "shell/BrenvikApp.h"
#include "shell/KTUPropertySheet.h"
#include "shell/PlaceholderPage.h"
#include "shell/SessionResume.h"
#include "shell/SingleInstance.h"
#include "shell/SubToolBarDlg.h"
#include "tests/fixtures/Wait.h"
#include "watchdog/SessionToken.h"

using ztx::fixtures::kDeadlineMs;

namespace {
struct Shell : ::testing::Test, ShellFixture {
    CPlaceholderPage* PageAt(int i) {
        // Pages are looked up by index on the view's sheet; qobject_cast gives null when the page
        // at that index is not a CPlaceholderPage, as with a Live page made by a test factory.
        return qobject_cast<CPlaceholderPage*>(frame->GetView()->GetSheet()->GetPage(i));
    }
    // Locks, then clicks and types on the button: nothing gets through, the click asks for the
    // password and a refused unlock keeps the lock.
    void LockAndPress(QPushButton* button, const QSignalSpy& clicked) {
        frame->ToggleLock();
        // The count is taken before the click so that exactly one more dialog is required,
        // whatever earlier steps opened.
        const int dialogs = loginDialogs;
        // The coming unlock is refused, so the lock must survive the prompt the click raises.
        answer = false;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 0);
        EXPECT_EQ(loginDialogs, dialogs + 1);
        EXPECT_EQ(g_bLocked.load(), 1);
        // Keyboard activation takes a separate path from the mouse, so Space on the focused button
        // is tried as well.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(clicked.count(), 0);
    }
};
}  // namespace

TEST_F(Shell, StartupLoginWritesOneLoginRow) {
    Open();
    EXPECT_EQ(g_bLoggedIn.load(), 1);
    EXPECT_EQ(g_bAdministrator.load(), 1);
    EXPECT_EQ(loginDialogs, 1);
    EXPECT_EQ(Rows(LOG_EVENT_LOGIN), 1);
    EXPECT_EQ(services->GetLogUser(), "admin");
}

TEST_F(Shell, CancelledStartupLoginClosesTheWindow) {
    // With the start-up login refused no one is logged in, so the window ends up hidden and no
    // login row is written.
    answer = false;
    Open();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(g_bLoggedIn.load(), 0);
    EXPECT_EQ(Rows(LOG_EVENT_LOGIN), 0);
}

TEST_F(Shell, AutoLoginNeedsAFlaggedRow) {
    // "-auto" alone does not log in; the dialog is shown.
    g_bAutoLogin = 1;
    Open();
    EXPECT_EQ(loginDialogs, 1);
    // The first window is destroyed before the second Open so only one frame exists at a time.
    frame.reset();

    // A row flagged at an earlier password login logs in without the dialog.
    services->SetAutoLogin("viewer", 1);
    // Flags from the first run are cleared and the dialog count zeroed so the second run is judged
    // on its own; the viewer is not an administrator, so g_bAdministrator stays 0.
    ResetProgramFlags();
    loginDialogs = 0;
    Open();
    EXPECT_EQ(loginDialogs, 0);
    EXPECT_EQ(g_bLoggedIn.load(), 1);
    EXPECT_EQ(g_bAdministrator.load(), 0);
    EXPECT_EQ(services->GetLogUser(), "viewer");
}

namespace {
std::string SessionFile() {
    return CSingleInstance::SessionPath().toStdString();
}
}  // namespace

// Only a restart by the watchdog resumes a session, and only with the token of the session the
// program left: the same user comes back without a prompt, locked if it was locked; anything
// else shows the login dialog. The file holds no password and works once.
TEST_F(Shell, OnlyTheWatchdogsRestartResumesTheSession) {
    using ztx::watchdog::ReadSessionFile;
    using ztx::watchdog::SessionRecord;
    using ztx::watchdog::WriteSessionFile;
    const std::string token = ztx::watchdog::NewSessionToken();
    // Tokens are 64 characters; the wrong-token case below has the same length, so only its
    // content differs.
    ASSERT_EQ(token.size(), 64u);
    // Good and Locked write a proper file, Link makes the path a symlink to a real file, Open
    // gives the file permissions others can read, None leaves no file.
    enum class File { Good, Locked, Link, Open, None };
    struct Case {
        const char* name;
        File file;
        const char* handed;  // the watchdog's token; null: started by hand
        bool resumed;
    } cases[] = {
        {"the watchdog's restart", File::Good, "good", true},
        {"locked when it died", File::Locked, "good", true},
        {"started by hand with the file left", File::Good, nullptr, false},
        {"a wrong token", File::Good, "0000000000000000000000000000000000000000000000000000000000000000",
         false},
        {"the file is a link", File::Link, "good", false},
        {"others may read the file", File::Open, "good", false},
        {"no file", File::None, "good", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramFlags();
        loginDialogs = 0;
        services->logRows.clear();
        const std::string path = SessionFile();
        // Both paths are removed first so a file or link left by the previous case cannot decide
        // this one.
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".real");
        const SessionRecord left{token, "viewer", c.file == File::Locked};
        if (c.file == File::Link) {
            ASSERT_TRUE(WriteSessionFile(path + ".real", left));
            std::filesystem::create_symlink(path + ".real", path);
        } else if (c.file != File::None) {
            ASSERT_TRUE(WriteSessionFile(path, left));
            // Mode 0644 lets group and others read the file, which must stop the resume.
            if (c.file == File::Open) {
                ::chmod(path.c_str(), 0644);
            }
        }
        // The literal "good" stands for the token written into the file; any other string is set
        // as given, and null leaves the variable unset, as in a start by hand.
        if (c.handed != nullptr) {
            ::setenv(ztx::watchdog::kResumeTokenEnv,
                     std::string(c.handed) == "good" ? token.c_str() : c.handed, 1);
        }
        g_bAutoLogin = 1;  // the watchdog starts it with "-auto"; by hand it may be there too
        // The token is taken from the environment before the window opens; the check after it
        // shows the variable is removed, so programs started later do not get it.
        shell::TakeResumeToken();
        EXPECT_EQ(std::getenv(ztx::watchdog::kResumeTokenEnv), nullptr) << "not passed on";
        Open();
        EXPECT_EQ(g_bLoggedIn.load(), 1);
        // Every case ends logged in: a resumed session skips the dialog and keeps the viewer,
        // while any refused resume falls back to the dialog, which logs in as admin here.
        EXPECT_EQ(loginDialogs, c.resumed ? 0 : 1);
        EXPECT_EQ(services->GetLogUser(), c.resumed ? "viewer" : "admin");
        EXPECT_EQ(g_bAdministrator.load(), c.resumed ? 0 : 1);
        EXPECT_EQ(g_bLocked.load(), c.file == File::Locked && c.resumed ? 1 : 0);
        // A resumed locked session also disables the view, so the lock holds from the first
        // moment.
        EXPECT_EQ(frame->GetView()->isEnabled(), !(c.file == File::Locked && c.resumed));
        // Resumed or not, exactly one login row is written.
        EXPECT_EQ(Rows(LOG_EVENT_LOGIN), 1);
        // The session now running has its own file, with a new token and no password.
        const auto now = ReadSessionFile(path);
        ASSERT_TRUE(now.has_value());
        // The file is rewritten for the running session with a fresh token, so the token just used
        // cannot resume a second time.
        EXPECT_NE(now->token, token);
        EXPECT_EQ(now->user, services->GetLogUser());
        EXPECT_EQ(now->locked, g_bLocked.load() == 1);
        std::ifstream in(path);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // Neither the administrator's nor the viewer's password text appears anywhere in the file.
        EXPECT_EQ(text.find("secret1"), std::string::npos);
        EXPECT_EQ(text.find("viewer1"), std::string::npos);
        // Masked with perms::all, the permissions must be exactly owner read and write, 0600.
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The frame is destroyed so the next case opens a window of its own.
        frame.reset();
        std::filesystem::remove(path + ".real");
    }
    // A log-off ends the session: nothing is left to resume.
    ResetProgramFlags();
    Open();
    ASSERT_TRUE(std::filesystem::exists(SessionFile()));
    // Locking and unlocking each rewrite the locked flag in the file.
    frame->ToggleLock();
    EXPECT_TRUE(ReadSessionFile(SessionFile())->locked);
    frame->ToggleLock();
    EXPECT_FALSE(ReadSessionFile(SessionFile())->locked);
    // A confirmed close is the log-off, and it deletes the file.
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(std::filesystem::exists(SessionFile()));
}

TEST_F(Shell, ViewerIsRefusedEachRightsCheckedCommand) {
    Open();
    std::map<int, int> opened;
    for (int id :
         {ID_DEVICE_MANAGER, ID_SEARCH_DEVICE, ID_ALARM_SCHEDULE, ID_RECORD_SCHEDULE, ID_LOG_MANAGEMENT}) {
        // Dialog openers are replaced by counters so that a command passing the rights check is
        // seen without a real dialog.
        CMainFrame::RegisterDialog(id, [&opened, id](QWidget*) { ++opened[id]; });
    }
    const int commands[] = {ID_DEVICE_MANAGER,  ID_SEARCH_DEVICE,  ID_ALARM_SCHEDULE,
                            ID_RECORD_SCHEDULE, ID_LOG_MANAGEMENT, IDC_BAR_DEVICE};
    // Each command is tried as viewer (0) and as administrator (1): the opened count must equal
    // the flag, and the permissions prompt must appear only for the viewer; IDC_BAR_DEVICE is
    // expected to open the device manager.
    for (int admin : {0, 1}) {
        g_bAdministrator = admin;
        for (int id : commands) {
            prompts.clear();
            opened.clear();
            frame->OnCommand(id);
            const int target = id == IDC_BAR_DEVICE ? int(ID_DEVICE_MANAGER) : id;
            EXPECT_EQ(opened[target], admin) << id;
            EXPECT_EQ(prompts.contains("Insufficient User Permissions."), admin == 0) << id;
        }
    }
    // With no groups, device search is refused with its own prompt even for the administrator,
    // since the loop left the flag at 1.
    services->groupCount = 0;
    prompts.clear();
    opened.clear();
    frame->OnCommand(ID_SEARCH_DEVICE);
    EXPECT_EQ(opened[ID_SEARCH_DEVICE], 0);
    EXPECT_EQ(prompts, QStringList({"Please select a group first."}));
    for (int id :
         {ID_DEVICE_MANAGER, ID_SEARCH_DEVICE, ID_ALARM_SCHEDULE, ID_RECORD_SCHEDULE, ID_LOG_MANAGEMENT}) {
        // The openers were registered on the class, so they are cleared here to keep them out of
        // later tests.
        CMainFrame::RegisterDialog(id, nullptr);
    }
}

TEST_F(Shell, LockUnlockAndLogoutRows) {
    Open();
    frame->ToggleLock();
    EXPECT_EQ(g_bLocked.load(), 1);
    EXPECT_EQ(Rows(LOG_EVENT_LOCK), 1);
    // Cancel in the unlock dialog keeps the lock and writes nothing.
    answer = false;
    frame->ToggleLock();
    EXPECT_EQ(g_bLocked.load(), 1);
    EXPECT_EQ(Rows(LOG_EVENT_LOCK), 1);
    EXPECT_EQ(Rows(LOG_EVENT_UNLOCK), 0);
    // A wrong password keeps it too.
    answer = true;
    password = "nope123";
    frame->ToggleLock();
    EXPECT_EQ(g_bLocked.load(), 1);
    password = "secret1";
    frame->ToggleLock();
    EXPECT_EQ(g_bLocked.load(), 0);
    EXPECT_EQ(Rows(LOG_EVENT_UNLOCK), 1);

    answer = false;
    // A refused close keeps the window open and writes no logout row; a confirmed close writes
    // exactly one.
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(Rows(LOG_EVENT_LOGOUT), 0);
    answer = true;
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(Rows(LOG_EVENT_LOGOUT), 1);
}

TEST_F(Shell, LockCannotBeBypassed) {
    Open();
    // The button sits on the first page, inside the view the lock must block.
    auto* button = new QPushButton("page button", PageAt(0));
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy triggered(frame->Action(ID_CHANGE_PASSWORD), &QAction::triggered);
    LockAndPress(button, clicked);
    // Alt+F and F10 are the keyboard ways into the menu bar; with the lock on, neither may open a
    // popup.
    QTest::keyClick(frame.get(), Qt::Key_F, Qt::AltModifier);
    QTest::keyClick(frame->menuBar(), Qt::Key_F10);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(frame->menuBar()->isEnabled());
    EXPECT_FALSE(frame->GetDialogBar()->isEnabled());
    // QAbstractButton::click does nothing on a disabled button, so even a direct click on the
    // full-screen button leaves g_bFullScreen at 0.
    frame->GetDialogBar()->Button(IDC_BAR_FULLSCREEN)->click();
    EXPECT_EQ(g_bFullScreen.load(), 0);
    EXPECT_EQ(triggered.count(), 0);
}

namespace {
// A Live page that, like the real one, stands as a window of its own while full screen.
class DetachingLivePage : public CLivePageBase {
public:
    using CLivePageBase::CLivePageBase;
    void EnterFullScreen() override {
        // The parent is remembered so LeaveFullScreen can put the page back; setParent(nullptr)
        // makes it a top-level window, and Qt hides a reparented widget until show is called.
        m_parent = parentWidget();
        setParent(nullptr);
        show();
    }
    void LeaveFullScreen() override { setParent(m_parent); }

private:
    QWidget* m_parent = nullptr;
};
}  // namespace

TEST_F(Shell, LockCoversTheFullScreenPage) {
    // Page slot 0 uses the detaching page for this test and is reset to the default at the end,
    // after the frame using it is gone.
    CBrenvikView::SetPageFactory(0, [](QWidget* parent) { return new DetachingLivePage(parent); });
    Open();
    CLivePageBase* page = frame->GetView()->LivePage();
    ASSERT_NE(page, nullptr);
    auto* button = new QPushButton("cell", page);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    frame->OnCommand(IDC_BAR_FULLSCREEN);
    ASSERT_EQ(g_bFullScreen.load(), 1);
    // When window() returns the page itself, the page is its own top-level window, outside the
    // frame that the lock disables.
    ASSERT_EQ(page->window(), page);
    EXPECT_EQ(frame->GetView()->LivePage(), page);  // still the Live page while on its own
    // The lock must reach the detached page too: both the click and Space on its button stay
    // blocked.
    LockAndPress(button, clicked);

    answer = true;
    frame->ToggleLock();
    EXPECT_EQ(g_bLocked.load(), 0);
    // Leaving full screen puts the page back into the frame, where it must fill its parent again.
    frame->GetView()->LeaveFullScreen();
    EXPECT_EQ(g_bFullScreen.load(), 0);
    EXPECT_EQ(page->window(), frame.get());
    EXPECT_EQ(page->size(), page->parentWidget()->size());
    frame.reset();
    CBrenvikView::SetPageFactory(0, nullptr);
}

TEST_F(Shell, EnterAndEscOnlyForTheMainWindow) {
    Open();
    QLineEdit other;  // another top-level window keeps its keys
    other.show();
    QSignalSpy returned(&other, &QLineEdit::returnPressed);
    QTest::keyClick(&other, Qt::Key_Return);
    EXPECT_EQ(returned.count(), 1);

    // Inside the main window Return is taken before the edit sees it, so returnPressed never
    // fires.
    auto* edit = new QLineEdit(PageAt(0));
    edit->show();
    QSignalSpy inside(edit, &QLineEdit::returnPressed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(inside.count(), 0);
    frame->OnCommand(IDC_BAR_FULLSCREEN);
    EXPECT_EQ(g_bFullScreen.load(), 1);
    // Escape leaves full screen; by then the page has been told twice, once to enter and once to
    // leave.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(g_bFullScreen.load(), 0);
    EXPECT_EQ(PageAt(0)->m_nFullScreenCalls, 2);
}

TEST_F(Shell, NotificationsReachThePagesWithTheirRows) {
    Open();
    // Posted notifications are queued and arrive only once events are processed; SendUwm below is
    // delivered at once.
    PostUwm(frame.get(), UWM_DEVICE_ADDED, 1, 7);
    PostUwm(frame.get(), UWM_GROUP_RENAMED, 1, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(PageAt(2)->m_nLastKind, 0);
    EXPECT_EQ(PageAt(2)->m_nLastId, 7);
    EXPECT_EQ(PageAt(1)->m_nGroupCalls, 1);
    // Row 0 is the start-up login, so the added camera is row 1 and the renamed group is row 2.
    ASSERT_GE(services->logRows.size(), 3u);
    EXPECT_EQ(services->logRows[1].event, LOG_EVENT_ADD);
    EXPECT_EQ(services->logRows[1].object, LOG_OBJECT_CAMERA);
    EXPECT_EQ(services->logRows[1].detail, "camera 7");
    EXPECT_EQ(services->logRows[2].object, LOG_OBJECT_GROUP);
    // An enable change goes to the Live page only.
    SendUwm(frame.get(), UWM_ALARM_ENABLE_CHANGED, 1, 9);
    EXPECT_EQ(PageAt(0)->m_nLastKind, 3);
    EXPECT_EQ(PageAt(1)->m_nLastKind, 0);
}

TEST_F(Shell, LayoutButtons) {
    services->SetParamInt("viewnum", 1);
    Open();
    CPlaceholderPage* live = PageAt(0);
    frame->OnCommand(1034);  // one cell while one cell shows: nothing
    EXPECT_EQ(live->m_nRebuilds, 0);
    frame->OnCommand(1036);
    frame->OnCommand(1036);  // the current count again re-lays the grid
    EXPECT_EQ(live->m_nRebuilds, 2);
    // After the two rebuilds the grid holds 4 cells, and destroying the frame stores that count
    // back in viewnum.
    EXPECT_EQ(live->m_nViewNum, 4);
    frame->GetView()->GetSheet()->SetActivePage(1);
    frame->OnCommand(1038);
    EXPECT_EQ(live->m_nRebuilds, 2);  // only while Live is active
    frame.reset();
    EXPECT_EQ(services->GetParamInt("viewnum", 0), 4);
}

TEST(PageSheet, TabTitleKeepsTheParenthesis) {
    ShellFixture f;
    CKTUPropertySheet sheet;
    sheet.AddPage(new QWidget, "Live (3)");
    sheet.AddPage(new QWidget, "Map");
    // Retitling keeps the parenthesised part of the old title, joined without the space: "Live
    // (3)" becomes "Vivo(3)", while "Map", which has none, becomes just "Mapa".
    sheet.SetTabTitle(0, "Vivo");
    sheet.SetTabTitle(1, "Mapa");
    // Index 3 is past the two pages and must change nothing.
    sheet.SetTabTitle(3, "x");
    EXPECT_EQ(sheet.GetTabTitle(0), "Vivo(3)");
    EXPECT_EQ(sheet.GetTabTitle(1), "Mapa");
}

TEST(DialogBar, WarningAndGauges) {
    ShellFixture f;
    CSubToolBarDlg bar;
    bar.resize(700, 40);
    bar.show();
    // On a 700-pixel bar the warning takes the lock button's room, which comes back after the
    // 0x700 call; a 1400-pixel bar has room for both.
    bar.ShowSpaceWarning(0x800);
    EXPECT_TRUE(bar.Button(IDC_BAR_LOCK)->isHidden());
    bar.ShowSpaceWarning(0x700);
    EXPECT_FALSE(bar.Button(IDC_BAR_LOCK)->isHidden());
    bar.resize(1400, 40);
    bar.ShowSpaceWarning(0x800);
    EXPECT_FALSE(bar.Button(IDC_BAR_LOCK)->isHidden());
    // CPU values are held to 1..100: 0 and -1 become 1, and 130 becomes 100.
    const int cpu[][2] = {{0, 1}, {-1, 1}, {57, 57}, {130, 100}};
    for (const auto& c : cpu) {
        EXPECT_EQ(CSubToolBarDlg::ClampCpu(c[0]), c[1]);
    }
    // Memory differs at the low end: 0 and -1 become 100 rather than 1, and 101 becomes 100.
    const int mem[][2] = {{0, 100}, {-1, 100}, {42, 42}, {101, 100}};
    for (const auto& c : mem) {
        EXPECT_EQ(CSubToolBarDlg::ClampMemory(c[0]), c[1]);
    }
    EXPECT_TRUE(bar.Button(1035)->isHidden());
}

// The low-space warning of a long recording folder can be read whole: it stays clear of the
// gauges, every line it shows fits, and the pointer on it shows the whole text.
TEST(DialogBar, LongWarningFitsBesideTheGaugesAndItsTipHoldsTheWholeText) {
    ShellFixture f;
    const QString folder = QStringLiteral("/srv/recordings/site-north/building-7/archive-volume-2");
    const QString texts[] = {folder + QStringLiteral(" space is less than 1024M"),
                             QStringLiteral("/data space is less than 1024M"),
                             folder + folder + QStringLiteral(" space is less than 1024M")};
    // Each width, including one narrower than the text, is tried with a long folder, a short one
    // and a doubled folder.
    for (int width : {1024, 1600, 700}) {
        for (const QString& text : texts) {
            SCOPED_TRACE(QString::number(width).toStdString() + " " + text.toStdString());
            CSubToolBarDlg bar;
            bar.resize(width, 40);
            bar.show();
            // The bar must be on screen before its layout is measured.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
            bar.SetWarningText(text);
            bar.ShowSpaceWarning(0x800);
            CImageStatic* warning = bar.Warning();
            ASSERT_TRUE(warning->isVisible());
            const QRect shown = warning->geometry();
            EXPECT_FALSE(shown.intersects(bar.CpuBar()->geometry()));
            // Every other visible label with text is checked too, not only the CPU gauge.
            for (QObject* child : bar.children()) {
                auto* label = qobject_cast<CImageStatic*>(child);
                if (label != nullptr && label != warning && label->isVisible() &&
                    !label->GetText().isEmpty()) {
                    EXPECT_FALSE(shown.intersects(label->geometry())) << label->GetText().toStdString();
                }
            }
            const QFontMetrics metrics(warning->font());
            const QStringList lines = warning->GetText().split(QLatin1Char('\n'));
            // Stacked at the font's line spacing, the lines must fit the label's height, and each
            // line must fit its width.
            EXPECT_LE(lines.size() * metrics.lineSpacing(), shown.height());
            for (const QString& line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), shown.width()) << line.toStdString();
            }
            // Where it fits, the text shows whole; otherwise it is shortened, never cut off.
            if (width >= 1024 && text.size() < 120) {
                // Spaces are removed on both sides because breaking the text into lines may drop
                // or move them.
                EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')),
                          QString(text).remove(QLatin1Char(' ')));
            }
            // The tooltip always holds the full text, whether the label shortened it or not.
            EXPECT_EQ(warning->toolTip(), text);
        }
    }
    // The pointer resting on the warning shows the whole text.
    CSubToolBarDlg bar;
    bar.resize(700, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.SetWarningText(texts[2]);
    bar.ShowSpaceWarning(0x800);
    // Resting the pointer on the centre must raise a tooltip with the whole doubled-folder text
    // within the deadline.
    QTest::mouseMove(bar.Warning(), bar.Warning()->rect().center());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == texts[2]; }, kDeadlineMs));
    // The tooltip is hidden again so it does not stay over later tests.
    QToolTip::hideText();
}

TEST(CommandLine, ShutdownAndAuto) {
    struct Case {
        QStringList args;
        bool shutdown;
        bool autoLogin;
    } cases[] = {
        {{"p", "/shutdown"}, true, false},       {{"p", "/SHUTDOWN"}, true, false},
        {{"p", "/shutdown", "x"}, false, false}, {{"p"}, false, false},
        {{"p", "-auto"}, false, true},           {{"p", "x", "-auto"}, false, false},
        {{"p", "-AUTO"}, false, false},
    };
    for (const auto& c : cases) {
        // The cases give the rules: exactly one argument after the program name, "/shutdown" in
        // any letter case and "-auto" only in lower case; an extra argument, or one placed before,
        // makes either check false.
        EXPECT_EQ(CBrenvikApp::IsShutdownRequest(c.args), c.shutdown) << c.args.join(' ').toStdString();
        EXPECT_EQ(CBrenvikApp::IsAutoLogin(c.args), c.autoLogin) << c.args.join(' ').toStdString();
    }
}
