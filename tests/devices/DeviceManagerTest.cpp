// The device manager driven with the mouse and keyboard: deleting cameras everywhere, groups,
// moving cameras by dragging them onto a group, and the network form's checks.
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

#include "DeviceTestSupport.h"
#include "core/controls/Edits.h"
#include "core/controls/ReportListCtrl.h"
#include "devices/DeviceDlg.h"
#include "devices/NewGroupDlg.h"
#include "shell/DbServices.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"
#include "tests/platform/onvif/FakeOnvifDevice.h"

using ztx::fixtures::kDeadlineMs;

using namespace devtest;

namespace {

// Fixture whose helpers drive the device dialog's lists, toolbar and context menus with real mouse
// and key events, on top of the database, prompts and notification sink it inherits from
// DeviceTest.
class DeviceManager : public DeviceTest {
protected:
    // Adds a camera with an RTSP address and an empty IP into group groupId and returns its id;
    // cameras added this way share one URL, so the tests tell them apart by name and id.
    int AddRtsp(const char* name, int groupId) {
        return ztx::test::AddTestCamera({.name = name,
                                         .group = groupId,
                                         .ip = "",
                                         .streammode = "",
                                         .url = "rtsp://10.0.0.1/x",
                                         .protocol = "0"});
    }
    // The rectangle is in viewport coordinates, as visualItemRect gives it, so callers must click
    // its center on list->viewport(), not on the list widget itself.
    static QRect RowRect(CReportListCtrl* list, int row) {
        return list->visualItemRect(list->topLevelItem(row));
    }
    // mods lets a caller extend the selection: with Qt::ControlModifier the clicked row is added
    // to the rows already selected instead of replacing them.
    static void ClickRow(CReportListCtrl* list, int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, RowRect(list, row).center());
    }
    // Looks for the toolbar action whose "cmdId" property equals cmd and clicks the button widget
    // the toolbar made for it; an action without the property reads as 0 and so never matches a
    // non-zero cmd.
    static void RunTool(devices::CDeviceDlg& dlg, int cmd) {
        for (QAction* a : dlg.ToolBar()->actions()) {
            if (a->property("cmdId").toInt() == cmd) {
                QTest::mouseClick(dlg.ToolBar()->widgetForAction(a), Qt::LeftButton);
                return;
            }
        }
        // No action carries cmd: the test fails with the id printed instead of carrying on as if
        // the command had run.
        ADD_FAILURE() << cmd;
    }
    // Right-clicks the list at pos and picks the menu entry with the command id.
    static void MenuCommand(CReportListCtrl* list, QPoint pos, int cmd) {
        // The context menu runs its own event loop inside sendEvent, so the entry can only be
        // picked from a timer firing inside that loop; chosen keeps a later tick from picking a
        // second time before the menu has closed.
        bool chosen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Polled every 20 ms; until the menu is up activePopupWidget gives no QMenu and the
            // tick does nothing.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || chosen) {
                return;
            }
            for (QAction* a : menu->actions()) {
                if (a->property("cmdId").toInt() == cmd) {
                    chosen = true;
                    poll.stop();
                    // Making the action active and pressing Return triggers it as a keyboard
                    // choice would; the menu then closes and sendEvent below returns.
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
        });
        poll.start(20);
        // The event carries both the viewport-local pos and its global position, the latter mapped
        // through the viewport so the menu opens where the click was.
        QContextMenuEvent e(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list->viewport(), &e);
        // chosen is still false when no menu holding an entry for cmd was seen while sendEvent
        // ran.
        EXPECT_TRUE(chosen) << cmd;
    }
};

// Three of five cameras are deleted from the list: every table keyed by those cameras must lose
// their rows, and the tour must drop them while the kept cameras move up, keeping their durations.
TEST_F(DeviceManager, DeleteRemovesEveryRowAndCompactsTours) {
    const int g = AddGroup("Main");
    const int keep1 = AddRtsp("Keep1", g);
    const int a = AddRtsp("A", g);
    const int b = AddRtsp("B", g);
    const int c = AddRtsp("C", g);
    const int keep2 = AddRtsp("Keep2", g);
    // alarm, alarmschedule and rschedule rows exist only for the cameras that will be deleted, so
    // the zero counts below show the delete reached those tables.
    for (int id : {a, b, c}) {
        const std::string s = std::to_string(id);
        Exec(home.DbPath(), "INSERT INTO alarm(cameraid) VALUES(" + s + ")");
        Exec(home.DbPath(), "INSERT INTO alarmschedule(cameraid) VALUES(" + s + ")");
        Exec(home.DbPath(), "INSERT INTO rschedule(cameraid) VALUES(" + s + ")");
    }
    // The tour's four slots hold keep1, a, keep2, b with durations 10, 20, 30 and 40; c is not in
    // it.
    RoundRecord tour{};
    tour.enable = 1;
    tour.viewnum = 4;
    const int order[] = {keep1, a, keep2, b};
    for (int i = 0; i < 4; ++i) {
        tour.camera[i] = order[i];
        tour.duration[i] = 10 * (i + 1);
    }
    ASSERT_EQ(DbSaveRound(&tour, 1), 0);

    devices::CDeviceDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CReportListCtrl* list = dlg.DeviceList();
    ClickRow(dlg.GroupList(), 1);  // row 0 is the schema's "Default Group"
    // The zero counts below require rows 1 to 3 to be A, B and C, that is, the list shows the
    // group's cameras in the order they were added.
    ASSERT_EQ(list->GetItemCount(), 5);
    // Three cameras selected with the mouse, then Delete and Yes.
    ClickRow(list, 1);
    ClickRow(list, 2, Qt::ControlModifier);
    ClickRow(list, 3, Qt::ControlModifier);
    RunTool(dlg, 32798);
    Deliver();
    // One confirmation for the whole selection, not one per camera.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Are you sure to delete these items?");
    EXPECT_EQ(list->GetItemCount(), 2);
    for (const char* table :
         {"camera WHERE id", "device WHERE cameraid", "profile WHERE cameraid", "alarm WHERE cameraid",
          "alarmschedule WHERE cameraid", "rschedule WHERE cameraid", "groupitem WHERE cameraid"}) {
        // Builds, for example with ids 3, 4 and 5, "SELECT COUNT(*) FROM alarm WHERE cameraid IN
        // (3,4,5)"; the table text carries its own key column, so camera uses id and the rest use
        // cameraid.
        EXPECT_EQ(Rows(std::string("SELECT COUNT(*) FROM ") + table + " IN (" + std::to_string(a) + "," +
                       std::to_string(b) + "," + std::to_string(c) + ")"),
                  0)
            << table;
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 2);
    // One deleted notification per camera, three in all.
    EXPECT_EQ(sink.Count(UWM_DEVICE_DELETED), 3);
    RoundRecord after{};
    ASSERT_EQ(DbGetRoundById(tour.id, &after), 0);
    // Traced: slots keep1, a, keep2, b lose a and b, so keep1 and keep2 move to slots 0 and 1 and
    // slot 2 becomes 0; the durations travel with their cameras, giving 10 and 30, not 10 and 20.
    EXPECT_EQ((std::vector<int>{after.camera[0], after.camera[1], after.camera[2]}),
              (std::vector<int>{keep1, keep2, 0}));
    EXPECT_EQ((std::vector<int>{after.duration[0], after.duration[1]}), (std::vector<int>{10, 30}));
}

// Starting from nine groups, a taken name is refused, a tenth group is added, and an eleventh is
// refused before any name dialog opens.
TEST_F(DeviceManager, GroupsAddRenameAndTheEleventhIsRefused) {
    for (int i = 1; i <= 8; ++i) {  // with the schema's "Default Group": nine
        AddGroup(("G" + std::to_string(i)).c_str());
    }
    devices::CDeviceDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CReportListCtrl* groups = dlg.GroupList();
    ASSERT_EQ(groups->GetItemCount(), 9);
    // A point 5 px above the bottom of the group viewport, below the nine rows, so the menu opens
    // on empty space rather than on a group.
    const QPoint empty(10, groups->viewport()->height() - 5);
    // The tenth: a name that exists is refused, then a new one is taken.
    auto addGroup = [&](const QString& name, bool expectDialog) {
        // shown lets each call fill in the dialog once; the dialog's OK starts disabled and must
        // become enabled from the typed name alone.
        bool shown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The name dialog is modal and opened from inside the menu command, so it can only be
            // found and driven from this timer while its loop runs.
            auto* d = qobject_cast<devices::CNewGroupDlg*>(QApplication::activeModalWidget());
            if (d == nullptr || shown) {
                return;
            }
            shown = true;
            EXPECT_FALSE(d->OkButton()->isEnabled());
            QTest::keyClicks(d->NameEdit(), name);
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->OkButton()->isEnabled(); }, kDeadlineMs));
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        poll.start(20);
        // poll stays running through the menu command and stops with the lambda's return, when it
        // is destroyed.
        MenuCommand(groups, empty, 32847);
        // expectDialog false means the limit was met and the command gave its message without
        // opening the dialog.
        EXPECT_EQ(shown, expectDialog);
    };
    // "G3" is taken: exactly one message, and nothing is added.
    addGroup("G3", true);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "The group name has exit.");
    addGroup("Tenth", true);
    Deliver();
    EXPECT_EQ(groups->GetItemCount(), 10);
    // Only the accepted "Tenth" sent a group-added notification; the refused "G3" sent none.
    EXPECT_EQ(sink.Count(UWM_GROUP_ADDED), 1);
    // Cleared so the next check sees only the limit message.
    prompts.clear();
    addGroup("Eleventh", false);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Group count can not be more than 10");
    int count = 0;
    // The database agrees with the list: ten groups, the eleventh not stored.
    DbCountGroups(&count);
    EXPECT_EQ(count, 10);
}

// Deleting group "Garage" deletes its camera, then the group, in that order of notifications, and
// the group's name can still be looked up after its row is gone.
TEST_F(DeviceManager, DeletingAGroupDeletesItsCamerasAndKeepsItsNameForTheLog) {
    const int g = AddGroup("Garage");
    const int a = AddRtsp("A", g);
    devices::CDeviceDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CReportListCtrl* groups = dlg.GroupList();
    // Row 1 is selected first and the menu is opened on that same row, so the command acts on
    // "Garage".
    ClickRow(groups, 1);
    MenuCommand(groups, RowRect(groups, 1).center(), 32848);
    Deliver();
    EXPECT_EQ(groups->GetItemCount(), 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera WHERE id=" + std::to_string(a)), 0);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM ovgroup WHERE id=" + std::to_string(g)), 0);
    // The camera went first (sent and waited for), then the group.
    ASSERT_EQ(sink.received.size(), 2u);
    EXPECT_EQ(sink.received[0], std::make_pair(int(UWM_DEVICE_DELETED), a));
    EXPECT_EQ(sink.received[1], std::make_pair(int(UWM_GROUP_DELETED), g));
    // The frame writes the log row after the group is gone: its name is still known.
    CDbServices services;
    EXPECT_EQ(services.GroupName(g), "Garage");
}

// A camera dragged from the list onto another group's row moves only when the drag is held; a
// quick flick moves nothing.
TEST_F(DeviceManager, DraggingCamerasOntoAGroupMovesThem) {
    const int g1 = AddGroup("First");
    const int g2 = AddGroup("Second");
    const int a = AddRtsp("A", g1);
    AddRtsp("B", g1);
    devices::CDeviceDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CReportListCtrl* list = dlg.DeviceList();
    CReportListCtrl* groups = dlg.GroupList();
    ClickRow(groups, 1);
    ASSERT_EQ(list->GetItemCount(), 2);
    QWidget* vp = list->viewport();
    const QPoint start = RowRect(list, 0).center();
    // Row 2 of the group list ("Second") mapped through global coordinates into the camera list's
    // viewport, because every event of the drag is sent to vp, the drag source.
    const QPoint target = vp->mapFromGlobal(groups->viewport()->mapToGlobal(RowRect(groups, 2).center()));
    int groupId = 0;
    // A flick released within the hold time moves nothing and leaves the start group selected.
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    // The first 20 px move away from the press point starts the drag before the cursor heads for
    // the group list.
    QTest::mouseMove(vp, start + QPoint(0, 20), 10);
    QTest::mouseMove(vp, target, 10);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, target, 10);
    Deliver();
    DbGetCameraGroupId(a, &groupId);
    EXPECT_EQ(groupId, g1);
    EXPECT_EQ(groups->GetNextSelectedItem(-1), 1);
    EXPECT_EQ(list->GetItemCount(), 2);

    // Held: the group under the cursor is shown selected while the camera list stays; the
    // release there moves the camera.
    QTest::mousePress(vp, Qt::LeftButton, {}, start, 400);
    QTest::mouseMove(vp, start + QPoint(0, 20), 10);
    for (int i = 1; i <= 5; ++i) {
        // Step i puts the cursor at start + (target − start) × i / 5, crossing into the group list
        // and landing exactly on target at i = 5.
        QTest::mouseMove(vp, start + (target - start) * i / 5, 40);
    }
    EXPECT_EQ(groups->GetNextSelectedItem(-1), 2) << "the drop row is highlighted";
    EXPECT_EQ(list->GetItemCount(), 2) << "the camera list is not refilled during the drag";
    QTest::mouseRelease(vp, Qt::LeftButton, {}, target);
    Deliver();
    DbGetCameraGroupId(a, &groupId);
    EXPECT_EQ(groupId, g2);
    EXPECT_EQ(sink.Count(UWM_DEVICE_MODIFIED), 1);
    // After the drop the list shows "Second", which holds only A.
    EXPECT_EQ(list->GetItemCount(), 1);  // the list now shows the drop group
}

TEST_F(DeviceManager, NetworkFormRefusesBadAddresses) {
    const int g = AddGroup("Main");
    AddRtsp("A", g);
    devices::CDeviceDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ClickRow(dlg.GroupList(), 1);
    ClickRow(dlg.DeviceList(), 0);
    struct Case {
        const char *ip, *mask, *gateway, *message;
    };
    const Case cases[] = {
        {"192.168.1.0", "255.255.255.0", "192.168.1.1", "The IP address is invalid."},
        {"192.168.1.255", "255.255.255.0", "192.168.1.1", "The IP address is invalid."},
        {"192.168.1.9", "255.255.255.255", "192.168.1.1", "Netmask is invalid."},
        {"192.168.1.9", "255.255.255.0", "0.0.0.0", "Gateway is invalid."},
    };
    for (const Case& c : cases) {
        prompts.clear();
        // The fields are found by object name; the same three are retyped for each case, so one
        // case's values do not carry into the next.
        Type(&dlg, "netIp", QString::fromLatin1(c.ip));
        Type(&dlg, "netMask", QString::fromLatin1(c.mask));
        Type(&dlg, "netGateway", QString::fromLatin1(c.gateway));
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("netModify")), Qt::LeftButton);
        // Exactly one message per case; ASSERT stops at the first case that breaks this.
        ASSERT_EQ(prompts.size(), 1u) << c.ip;
        EXPECT_EQ(prompts[0], c.message);
    }
}

// A network change on a camera behind the fake ONVIF device is sent to the device, and the new IP
// and netmask are stored while the password stays.
TEST_F(DeviceManager, NetworkChangeStoresAddressAndNetmask) {
    FakeOnvifDevice device(FakeOnvifDevice::Options{});
    const std::string url = device.Url("");
    CameraRecord cam{};
    std::strcpy(cam.type, "0");
    std::strcpy(cam.status, "1");
    std::strcpy(cam.ip, "127.0.0.1");
    // The port is the text after the last ':' of the fake device's URL, copied into onvifport,
    // which snprintf bounds by its size.
    std::snprintf(cam.onvifport, sizeof cam.onvifport, "%s", url.substr(url.rfind(':') + 1).c_str());
    std::strcpy(cam.username, "admin");
    std::strcpy(cam.password, "s3cret");
    // The netmask is kept in comment: the form shows it when the camera is selected, and the
    // change writes the new mask back there.
    std::strcpy(cam.comment, "255.255.255.0");
    DeviceRecord dev{};
    std::strcpy(dev.name, "Onvif");
    const int g = AddGroup("Main");
    ASSERT_EQ(DbAddCamera(&cam, &dev, nullptr, nullptr, g), 0);
    devices::CDeviceDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ClickRow(dlg.GroupList(), 1);
    ClickRow(dlg.DeviceList(), 0);
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("netMask"))->text(), QStringLiteral("255.255.255.0"));
    Type(&dlg, "netIp", QStringLiteral("127.0.0.9"));
    Type(&dlg, "netMask", QStringLiteral("255.255.0.0"));
    Type(&dlg, "netGateway", QStringLiteral("127.0.0.1"));
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("netModify")), Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Successfully.");
    // The change reached the device as at least one SetNetworkInterfaces call, not only the
    // database.
    EXPECT_FALSE(device.CallsOf("SetNetworkInterfaces").empty());
    CameraRecord after{};
    ASSERT_EQ(DbGetCameraById(cam.id, &after), 0);
    EXPECT_STREQ(after.ip, "127.0.0.9");
    EXPECT_STREQ(after.comment, "255.255.0.0");
    EXPECT_STREQ(after.password, "s3cret");
    // Column 1 of the camera list shows the new IP without reopening the dialog.
    EXPECT_EQ(dlg.DeviceList()->GetItemText(0, 1), QStringLiteral("127.0.0.9"));
}

TEST_F(DeviceManager, RenamingAGroupInPlace) {
    const int a = AddGroup("Front");
    AddGroup("Back");
    devices::CDeviceDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CReportListCtrl* groups = dlg.GroupList();
    auto rename = [&](const QString& text) {
        const QPoint at = RowRect(groups, 1).center();
        QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(groups->viewport(), Qt::LeftButton, {}, at);
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = groups->findChild<QLineEdit*>()) != nullptr; },
                                    kDeadlineMs));
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        Deliver();
        // Back in the event loop the closed editor is deleted, as between a user's two edits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Deliver();
    };
    rename(QStringLiteral("Back"));  // another group's name
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "The group name has exit.");
    EXPECT_EQ(groups->GetItemText(1, 0), QStringLiteral("Front"));
    rename(QStringLiteral("Porch"));
    GroupRecord rec{};
    ASSERT_EQ(DbGetGroupById(a, &rec), 0);
    EXPECT_STREQ(rec.name, "Porch");
    EXPECT_EQ(groups->GetItemText(1, 0), QStringLiteral("Porch"));
    EXPECT_EQ(sink.Count(UWM_GROUP_RENAMED), 1);
    prompts.clear();
    rename(QStringLiteral("Porch"));  // its own name: nothing happens
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(sink.Count(UWM_GROUP_RENAMED), 1);
}

}  // namespace
