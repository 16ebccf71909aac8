// The search dialog against a loopback WS-Discovery responder and fake ONVIF devices on their
// own loopback addresses: duplicates, known cameras, per-row credentials and the camera limit.
#include <QLabel>
#include <QPushButton>
#include <set>

#include "DeviceTestSupport.h"
#include "core/controls/ListVariants.h"
#include "devices/SearchDeviceDlg.h"
#include "tests/fixtures/Wait.h"
#include "tests/platform/discovery/DiscoveryResponder.h"
#include "tests/platform/onvif/FakeOnvifDevice.h"

using ztx::fixtures::kDeadlineMs;

using namespace devtest;
using discovery_test::Match;
using discovery_test::Responder;

namespace {

// Builds a fake ONVIF device bound to the given loopback host, with one media profile; the test
// keeps the returned pointer alive while the responder advertises it.
std::unique_ptr<FakeOnvifDevice> DeviceAt(const char* host) {
    FakeOnvifDevice::Options o;
    o.host = host;
    o.profiles = 1;
    return std::make_unique<FakeOnvifDevice>(o);
}

// Forms one discovery match for device d: its device-service URL, a hardware scope that ends in
// model (empty by default, so the scope names no model) and the endpoint reference.
std::string MatchOf(const FakeOnvifDevice& d, const std::string& endpoint, const char* model = "") {
    return Match(d.Url("/onvif/device_service"), std::string("onvif://www.onvif.org/hardware/") + model,
                 endpoint);
}

class SearchDevice : public DeviceTest {
protected:
    // Every test starts with group "Lobby"; its id is kept in group for cameras stored directly
    // through the database.
    void SetUp() override {
        DeviceTest::SetUp();
        group = AddGroup("Lobby");
    }
    void TearDown() override {
        // Clears the static probe target that Open sets, so it does not carry into the next test.
        devices::CSearchDeviceDlg::SetProbeTarget("", 0);
        DeviceTest::TearDown();
    }
    // The probe target must be set before the dialog is built. The wait fails the expectation but
    // does not abort if the deadline passes, so callers then assert the row count.
    std::unique_ptr<devices::CSearchDeviceDlg> Open(const Responder& responder) {
        devices::CSearchDeviceDlg::SetProbeTarget("127.0.0.1", responder.Port());
        auto dlg = std::make_unique<devices::CSearchDeviceDlg>();
        dlg->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->IsListed(); }, kDeadlineMs));
        return dlg;
    }
    // Scans column 2 for address and returns the first matching row, or -1 when no row holds it.
    int RowOf(devices::CSearchDeviceDlg& dlg, const QString& address) {
        for (int r = 0; r < dlg.List()->GetItemCount(); ++r) {
            if (dlg.List()->GetItemText(r, 2) == address) {
                return r;
            }
        }
        return -1;
    }
    // Uses the dialog's bulk controls: tick every row, type one password into the shared field,
    // then apply it.
    void TickAllWithPassword(devices::CSearchDeviceDlg& dlg, const QString& password) {
        Click(&dlg, QStringLiteral("Select All"));
        Type(&dlg, "allPassword", password);
        Click(&dlg, QStringLiteral("Set Password"));
    }
    int group = 0;
};

TEST_F(SearchDevice, ListsOnceLocksKnownAddsGoodRowsAndNamesClashesWithHash) {
    auto a = DeviceAt("127.0.0.2");
    auto b = DeviceAt("127.0.0.3");
    auto c = DeviceAt("127.0.0.4");
    // A camera already stored at the known device's address and port.
    CameraRecord known{};
    std::strcpy(known.ip, "127.0.0.5");
    std::strcpy(known.onvifport, "8000");
    std::strcpy(known.username, "root");
    std::strcpy(known.password, "stored-secret");
    std::strcpy(known.type, "0");
    std::strcpy(known.status, "1");
    DeviceRecord knownDevice{};
    std::strcpy(knownDevice.name, "127.0.0.3");  // the name the second device would get
    // Stores the known camera in the test's group with no profiles; 0 means the insert succeeded.
    ASSERT_EQ(DbAddCamera(&known, &knownDevice, nullptr, nullptr, group), 0);

    // Five matches for four addresses: a appears under two endpoints, and only its first match
    // names the model M2100.
    Responder responder({MatchOf(*a, "urn:uuid:a", "M2100"), MatchOf(*a, "urn:uuid:a-again"),
                         MatchOf(*b, "urn:uuid:b"), MatchOf(*c, "urn:uuid:c"),
                         Match("http://127.0.0.5:8000/onvif/device_service", "", "urn:uuid:known")});
    auto dlg = Open(responder);
    CInPlaceListCtrl* list = dlg->List();
    // Four rows, not five, because a's second match adds no row; the stored camera counts as
    // already added.
    ASSERT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(dlg->Totals()->text().toStdString(), "Total Device(s):4   Added Device(s):1");
    // The known camera comes first, ticked and locked, showing its user but not its password.
    const int k = RowOf(*dlg, QStringLiteral("127.0.0.5"));
    EXPECT_EQ(k, 0);
    EXPECT_TRUE(dlg->IsRowLocked(k));
    EXPECT_TRUE(list->GetCheck(k));
    EXPECT_EQ(static_cast<QComboBox*>(dlg->RowWidget(k, 4))->currentText(), QStringLiteral("root"));
    // The locked row neither shows the stored password nor lets it be edited.
    EXPECT_NE(static_cast<QLineEdit*>(dlg->RowWidget(k, 5))->text(), QStringLiteral("stored-secret"));
    EXPECT_FALSE(dlg->RowWidget(k, 5)->isEnabled());
    // Index numbers run without a gap over the listed devices.
    std::set<QString> indexes;
    for (int r = 0; r < 4; ++r) {
        indexes.insert(list->GetItemText(r, 1));
    }
    EXPECT_EQ(indexes, (std::set<QString>{"1", "2", "3", "4"}));
    // Column 8 shows the model taken from a's first match.
    EXPECT_EQ(list->GetItemText(RowOf(*dlg, "127.0.0.2"), 8), QStringLiteral("M2100"));

    TickAllWithPassword(*dlg, QStringLiteral("s3cret"));
    // The third device's password is erased: it fails, the others are still added.
    auto* cPassword = static_cast<QLineEdit*>(dlg->RowWidget(RowOf(*dlg, "127.0.0.4"), 5));
    // Empties the field through keyboard input rather than setText.
    cPassword->setFocus();
    cPassword->selectAll();
    QTest::keyClick(cPassword, Qt::Key_Backspace);
    // OK tries each ticked, unlocked row. c fails without a password, so there is one prompt, the
    // dialog stays open, and the camera table holds 3 rows: the stored camera plus a and b.
    Click(dlg.get(), QStringLiteral("OK"));
    Deliver();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Failed to add new device, please verify the user name and password.");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 3);
    int id = 0;
    EXPECT_EQ(DbFindDeviceByName("127.0.0.2", &id), 0);
    EXPECT_EQ(DbFindDeviceByName("127.0.0.3#", &id), 0);
    // One device-added notice for each new camera; the locked row is not added again.
    EXPECT_EQ(sink.Count(UWM_DEVICE_ADDED), 2);
    EXPECT_TRUE(dlg->IsRowLocked(RowOf(*dlg, "127.0.0.2")));
    EXPECT_FALSE(dlg->IsRowLocked(RowOf(*dlg, "127.0.0.4")));
    // Sorted again: the row still to add comes first, and keeps its windows.
    EXPECT_EQ(RowOf(*dlg, "127.0.0.4"), 0);
    // After the re-sort, c's password editor is the same widget object, both through the dialog's
    // lookup and as the tree item's widget.
    EXPECT_EQ(dlg->RowWidget(0, 5), static_cast<QWidget*>(cPassword));
    EXPECT_EQ(list->itemWidget(list->topLevelItem(0), 5), static_cast<QWidget*>(cPassword));
    CameraRecord added{};
    // a's port is whatever follows the last colon of its base URL.
    const std::string portA = a->Url("").substr(a->Url("").rfind(':') + 1);
    ASSERT_EQ(DbFindCameraByIpPort("127.0.0.2", portA.c_str(), &id), 0);
    ASSERT_EQ(DbGetCameraById(id, &added), 0);
    // The row added from a is stored as type 0 with stream mode 2, its uuid holds the model, and
    // its password is the bulk one.
    EXPECT_STREQ(added.type, "0");
    EXPECT_STREQ(added.streammode, "2");
    EXPECT_STREQ(added.uuid, "M2100");
    EXPECT_STREQ(added.password, "s3cret");
    int groupId = 0;
    DbGetCameraGroupId(id, &groupId);
    GroupRecord first{};
    GroupRecord* groups = nullptr;
    int count = 0;
    ASSERT_EQ(DbGetGroups(&groups, &count), 0);
    // The first group is copied out before the array is freed with delete[].
    first = groups[0];
    delete[] groups;
    EXPECT_EQ(groupId, first.id);  // each row's group combo starts on the first group
    // Closes the dialog without another OK pass.
    dlg->reject();
}

// 63 cameras stored by SQL plus two ticked: the first reaches 64, and the second is refused with
// the limit prompt.
TEST_F(SearchDevice, SixtyThreeStoredAndTwoTickedAddsOneThenStops) {
    for (int i = 0; i < 63; ++i) {
        Exec(home.DbPath(), "INSERT INTO camera(ip, onvifport, type, status) VALUES('10.0.2." +
                                std::to_string(i) + "', '80', '1', '1')");
    }
    auto a = DeviceAt("127.0.0.2");
    auto b = DeviceAt("127.0.0.3");
    Responder responder({MatchOf(*a, "urn:uuid:a"), MatchOf(*b, "urn:uuid:b")});
    auto dlg = Open(responder);
    ASSERT_EQ(dlg->List()->GetItemCount(), 2);
    TickAllWithPassword(*dlg, QStringLiteral("s3cret"));
    Click(dlg.get(), QStringLiteral("OK"));
    Deliver();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "No more than 64 cameras.");
    EXPECT_FALSE(dlg->isVisible());
    // Reaching the limit ends the pass as accepted, not rejected.
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 64);
    EXPECT_EQ(sink.Count(UWM_DEVICE_ADDED), 1);
}

// Nothing is ticked because Select All is never clicked, so OK only prompts and the dialog stays
// open.
TEST_F(SearchDevice, OkWithNothingNewTicked) {
    auto a = DeviceAt("127.0.0.2");
    Responder responder({MatchOf(*a, "urn:uuid:a")});
    auto dlg = Open(responder);
    ASSERT_EQ(dlg->List()->GetItemCount(), 1);
    Click(dlg.get(), QStringLiteral("OK"));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Please select one item.");
    EXPECT_TRUE(dlg->isVisible());
    dlg->reject();
}

}  // namespace
