// The road a user takes, with the mouse and keyboard on the real main window: the Device Manager
// adds an RTSP camera that points at the loopback RTSP server, it appears in the Live tree, a
// double-click shows its video in a cell, a new name reaches the tree and the cell title, and
// deleting it empties the cell and removes its rows.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <QDate>
#include <filesystem>

#include "Viewcore.h"
#include "core/controls/ColorTabCtrl.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/controls/IconButton.h"
#include "core/controls/ReportListCtrl.h"
#include "core/controls/TreePropSheet.h"
#include "core/services/MemoryServices.h"
#include "devices/DeviceDlg.h"
#include "devices/DeviceOpeners.h"
#include "devices/DeviceSheet.h"
#include "fixtures/RtspServer.h"
#include "fixtures/SilentServer.h"
#include "live/DeviceTreeItems.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"
#include "live/RetryCounters.h"
#include "live/VideoWnd.h"
#include "live/toolbar/LiveToolBar.h"
#include "playback/RecordSearch.h"
#include "shell/BrenvikView.h"
#include "shell/MainFrame.h"
#include "shell/SubToolBarDlg.h"
#include "tests/devices/DeviceTestSupport.h"
#include "tests/fixtures/MainWindow.h"
#include "tests/fixtures/ScreenImage.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "users/login/LoginDlg.h"

using ztx::fixtures::kDeadlineMs;

using namespace devtest;
using ztx::test::RedReasonPixels;

namespace {

// Picks a menu entry by command id once the pop-up is open.
class MenuPicker {
public:
    explicit MenuPicker(int cmd) {
        QObject::connect(&m_poll, &QTimer::timeout, [this, cmd] {
            // Tried again while the menu stays open: on a loaded machine the first Return can
            // reach the menu before it takes keys.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            for (QAction* a : menu->actions()) {
                if (a->property("cmdId").toInt() == cmd) {
                    picked = true;
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                }
            }
        });
        m_poll.start(20);
    }
    bool picked = false;

private:
    QTimer m_poll;
};

void RunTool(QWidget* dlg, int cmd) {
    auto* bar = dlg->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    for (QAction* a : bar->actions()) {
        if (a->property("cmdId").toInt() == cmd) {
            QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << cmd;
}

class DeviceEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp("devices_e2e_test"); }
    void SetUp() override {
        ztx::test::UseAdminLogin();
        g_bD3DOutput = 0;
        live::g_dLiveZoom = 1.0;
        CIpCameraManager::GetInstance();
        SetPromptHook([this](const QString& t, bool) {
            prompts.push_back(t.toStdString());
            return 1;
        });
        RegisterLivePage();
        devices::RegisterDeviceDialogs();
    }
    void TearDown() override {
        frame.reset();
        CIpCameraManager::DeleteInstance();
        CBrenvikView::SetLoginRunner({});
        SetPromptHook({});
    }
    void OpenDeviceManager(const std::function<void(QWidget*)>& drive) {
        CIconButton* b = frame->GetDialogBar()->Button(IDC_BAR_DEVICE);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        DriveModal(
            "devicesManager", [b] { QTest::mouseClick(b, Qt::LeftButton); }, drive);
    }

    // Device Manager -> the camera's row -> Modify; edit(sheet) changes the page and presses OK.
    void ModifyCamera(const std::function<void(QWidget*)>& edit) {
        OpenDeviceManager([&](QWidget* manager) {
            auto* dlg = static_cast<devices::CDeviceDlg*>(manager);
            CReportListCtrl* list = dlg->DeviceList();
            ASSERT_EQ(list->GetItemCount(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->topLevelItem(0)).center());
            DriveModal(
                devices::kSheetName, [manager] { RunTool(manager, 32797); }, edit);
            dlg->reject();
        });
    }
    CLiveDlg* StartFrame() {
        frame = std::make_unique<CMainFrame>();
        frame->resize(1280, 800);
        frame->show();
        EXPECT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, kDeadlineMs));
        return dynamic_cast<CLiveDlg*>(frame->GetView()->LivePage());
    }
    // The cell of the camera once it shows pictures; null when none does within the deadline.
    static CLiveCellDlg* ShowingCell(CLiveDlg* page, int id) {
        CLiveCellDlg* cell = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                return (cell = page->CellFromCamera(id)) != nullptr && cell->VideoWnd()->FramesShown() > 3;
            },
            kDeadlineMs);
        return shown ? cell : nullptr;
    }

    TempProgramDir home;
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::string> prompts;
};

bool SameIcon(const QIcon& a, const QIcon& b) {
    return a.pixmap(20, 20).toImage() == b.pixmap(20, 20).toImage();
}

TEST_F(DeviceEndToEnd, AddShowRenameAndDeleteACamera) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    int groupId = 0;
    ASSERT_EQ(DbInsertGroup("Site", &groupId), 0);

    frame = std::make_unique<CMainFrame>();
    frame->resize(1280, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, kDeadlineMs));
    auto* page = dynamic_cast<CLiveDlg*>(frame->GetView()->LivePage());
    ASSERT_NE(page, nullptr);

    // Device Manager -> Add -> RTSP page -> OK.
    OpenDeviceManager([&](QWidget* manager) {
        DriveModal(
            devices::kSheetName, [manager] { RunTool(manager, 32796); },
            [&](QWidget* w) {
                auto* sheet = static_cast<CTreePropSheet*>(w);
                QTreeWidget* tree = sheet->GetPageTree();
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                                  tree->visualItemRect(tree->topLevelItem(2)).center());
                Type(sheet->GetPage(2), "name", QStringLiteral("Porch"));
                Type(sheet->GetPage(2), "primaryUrl", QString::fromStdString(server.Url("/h264")));
                Click(sheet, QStringLiteral("OK"));
            });
        auto* dlg = static_cast<devices::CDeviceDlg*>(manager);
        EXPECT_EQ(dlg->DeviceList()->GetItemCount(), 1);
        dlg->reject();
    });
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    const int id = DbGetMaxCameraId();
    ASSERT_GT(id, 0);

    // It appears in the Live tree; a double-click shows it in a cell.
    QTreeWidgetItem* item = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (item = page->FindCameraItem(id)) != nullptr; }, kDeadlineMs));
    EXPECT_EQ(item->text(0), QStringLiteral("Porch"));
    QTreeWidget* tree = page->DeviceTree();
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    // A real double-click: press, release, then the second press arrives as a double-click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = page->CellFromCamera(id)) != nullptr; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->VideoWnd()->FramesShown() > 5; }, kDeadlineMs));

    // Device Information from the tree's menu: a new name reaches the tree and the cell title.
    {
        MenuPicker pick(32842);
        DriveModal(
            devices::kSheetName,
            [&] {
                QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
                QApplication::sendEvent(tree->viewport(), &e);
            },
            [&](QWidget* sheet) {
                Type(sheet, "name", QStringLiteral("Front Porch"));
                Click(sheet, QStringLiteral("OK"));
            });
        EXPECT_TRUE(pick.picked);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTreeWidgetItem* i = page->FindCameraItem(id);
            return i != nullptr && i->text(0) == QStringLiteral("Front Porch");
        },
        kDeadlineMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return cell->Title().contains(QStringLiteral("Front Porch")); }, kDeadlineMs))
        << cell->Title().toStdString();

    // Delete in the Device Manager: the cell empties, the tree item and the rows go.
    OpenDeviceManager([&](QWidget* manager) {
        auto* dlg = static_cast<devices::CDeviceDlg*>(manager);
        CReportListCtrl* list = dlg->DeviceList();
        ASSERT_EQ(list->GetItemCount(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->topLevelItem(0)).center());
        RunTool(manager, 32798);
        EXPECT_EQ(list->GetItemCount(), 0);
        dlg->reject();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->FindCameraItem(id) == nullptr; }, kDeadlineMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell->CameraId() == 0; }, kDeadlineMs));
    EXPECT_EQ(CountRows(home.DbPath(), "SELECT COUNT(*) FROM camera"), 0);
    EXPECT_EQ(CountRows(home.DbPath(), "SELECT COUNT(*) FROM profile"), 0);
    EXPECT_EQ(CountRows(home.DbPath(), "SELECT COUNT(*) FROM device"), 0);
}

TEST_F(DeviceEndToEnd, DeviceTreeMenuOpensTheDeviceDialogs) {
    frame = std::make_unique<CMainFrame>();
    frame->resize(1280, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return g_bLoggedIn.load() != 0; }, kDeadlineMs));
    auto* page = dynamic_cast<CLiveDlg*>(frame->GetView()->LivePage());
    ASSERT_NE(page, nullptr);
    QTreeWidget* tree = page->DeviceTree();
    const QPoint empty(5, tree->viewport()->height() - 5);
    auto rightClick = [tree](QPoint at) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &e);
    };
    // Device Settings opens the device manager.
    {
        MenuPicker pick(32812);
        DriveModal(
            "devicesManager", [&] { rightClick(empty); },
            [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        EXPECT_TRUE(pick.picked);
    }
    // Search Device without any group is refused.
    Exec(home.DbPath(), "DELETE FROM ovgroup");
    {
        MenuPicker pick(32836);
        rightClick(empty);
        EXPECT_TRUE(pick.picked);
    }
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Please select a group first.");
}

// A camera renamed in the Device Manager while it records by hand: the file being written stays
// where it is, the next one (the engine's split) opens in the folder of the new name, and
// Playback's search finds both.
TEST_F(DeviceEndToEnd, RenamedCameraRecordsUnderItsNewName) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 160;
    options.height = 96;
    options.keyInterval = 10;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const std::string root = home.Path() + "/rec";
    std::filesystem::create_directories(root);
    ASSERT_EQ(DbSetParamString(kParamRecordDir, root.c_str()), 0);
    ASSERT_EQ(DbSetParamInt(kParamFree, 1), 0);
    const int id = ztx::test::AddTestCamera({.name = "Porch", .viewindex = 1, .url = server.Url("/h264")});
    CLiveDlg* page = StartFrame();
    ASSERT_NE(page, nullptr);
    CLiveCellDlg* cell = ShowingCell(page, id);
    ASSERT_NE(cell, nullptr);
    CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
    ASSERT_NE(cam, nullptr);
    CIpCameraManager::GetInstance()->SetMaxFileSec(3);  // a file every few seconds
    QTest::mouseClick(cell->ToolBar()->Button(CLiveToolBar::kCmdRecord), Qt::LeftButton);
    ASSERT_TRUE(cell->IsRecording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cam->GetAviRecordPath().empty(); }, kDeadlineMs));

    ModifyCamera([](QWidget* sheet) {
        Type(sheet, "name", QStringLiteral("Backyard"));
        Click(sheet, QStringLiteral("OK"));
    });
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell->Title() == QStringLiteral("Backyard"); }, kDeadlineMs));
    const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    const std::filesystem::path oldDay =
        std::filesystem::path(root) / "ZTX" / ("Porch+" + std::to_string(id)) / "OV_Record" / today;
    const std::filesystem::path newDay =
        std::filesystem::path(root) / "ZTX" / ("Backyard+" + std::to_string(id)) / "OV_Record" / today;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            std::error_code ec;
            return std::filesystem::exists(newDay, ec) && !std::filesystem::is_empty(newDay, ec);
        },
        kDeadlineMs))
        << "the next file did not open in " << newDay;
    QTest::mouseClick(cell->ToolBar()->Button(CLiveToolBar::kCmdRecord), Qt::LeftButton);
    EXPECT_FALSE(cell->IsRecording());

    RangeQuery q;
    q.fromDay = q.toDay = QDate::currentDate().toString("yyyyMMdd").toInt();
    std::vector<SearchResultEntry> found;
    SearchCameraRange(root, id, q, found);
    int inOld = 0, inNew = 0;
    for (const SearchResultEntry& e : found) {
        inOld += e.path.rfind(oldDay.string(), 0) == 0 ? 1 : 0;
        inNew += e.path.rfind(newDay.string(), 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(inOld, 0) << "recordings before the rename";
    EXPECT_GT(inNew, 0) << "recordings after the rename";
    EXPECT_EQ(inOld + inNew, static_cast<int>(found.size()));
}

// An RTSP camera whose server refuses its password (Digest, 401): the cell says "Disconnect..."
// and why in red, the tree shows it offline with the reason as its tip. The password corrected in
// the Device Manager reconnects it at once, not at the connection thread's next pass.
TEST_F(DeviceEndToEnd, RefusedPasswordIsExplainedAndACorrectedOneReconnectsAtOnce) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    options.user = "u";
    options.password = "right one";
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    // User "u" with the password "p@ss", which the server refuses.
    const int id = ztx::test::AddTestCamera(
        {.name = "Porch", .viewindex = 1, .url = server.Url("/h264"), .credentials = true});
    // Only the passes count, and they come 100 s apart: "at once" cannot be a pass.
    live::SetRetryClock([] { return std::int64_t(0); });
    CLiveDlg* page = StartFrame();
    ASSERT_NE(page, nullptr);
    page->SetTurnMs(1000);
    CLiveCellDlg* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = page->CellFromCamera(id)) != nullptr; }, kDeadlineMs));
    CVideoWnd* wnd = cell->VideoWnd();
    QTreeWidgetItem* item = page->FindCameraItem(id);
    ASSERT_NE(item, nullptr);
    const QString reason = QStringLiteral("[Incorrect Username or Password]");
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->toolTip(0) == reason; }, kDeadlineMs))
        << item->toolTip(0).toStdString();
    EXPECT_TRUE(SameIcon(item->icon(0), live::DeviceTreeIcon(live::DeviceTreeImage("2"))));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return wnd->StatusText() == QStringLiteral("Disconnect..."); }, kDeadlineMs))
        << wnd->StatusText().toStdString();
    EXPECT_GT(RedReasonPixels(wnd), 20) << "no reason drawn in the cell";

    ModifyCamera([](QWidget* sheet) {
        Type(sheet, "password", QStringLiteral("right one"));
        Click(sheet, QStringLiteral("OK"));
    });
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    EXPECT_TRUE(QTest::qWaitFor([&] { return wnd->FramesShown() > 5; }, kDeadlineMs)) << "not reconnected";
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->toolTip(0).isEmpty(); }, kDeadlineMs));
    EXPECT_TRUE(SameIcon(item->icon(0), live::DeviceTreeIcon(live::DeviceTreeImage("1"))));
    EXPECT_EQ(RedReasonPixels(wnd), 0);
    frame.reset();
    live::SetRetryClock({});
}

// A new stream address given in the Device Manager is opened by the connection thread: while
// the new address holds the open (it accepts and never answers), the GUI thread goes on.
TEST_F(DeviceEndToEnd, ModifiedStreamAddressIsOpenedOffTheGuiThread) {
    ztx::fixtures::RtspServer::Options options;
    options.width = 160;
    options.height = 96;
    ztx::fixtures::RtspServer server(options);
    ASSERT_TRUE(server.Start());
    const int id = ztx::test::AddTestCamera({.name = "Porch", .viewindex = 1, .url = server.Url("/h264")});
    CLiveDlg* page = StartFrame();
    ASSERT_NE(page, nullptr);
    CLiveCellDlg* cell = ShowingCell(page, id);
    ASSERT_NE(cell, nullptr);
    page->SetTurnMs(1000);  // no connection pass comes in between (they are 100 s apart)
    ztx::fixtures::SilentServer silent;
    ModifyCamera([&](QWidget* sheet) {
        Type(sheet, "primaryUrl", QString::fromStdString(silent.Url()));
        Click(sheet, QStringLiteral("OK"));
    });
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    // Only a GUI thread that is not inside the open sees the open pending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.OpenClients() > 0; }, kDeadlineMs))
        << "the GUI thread waited for the open";
    frame.reset();
}

}  // namespace
