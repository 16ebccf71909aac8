// The device sheet driven like a user: typing into the pages and pressing OK, against the fake
// ONVIF device and a silent peer; what lands in the database is read back.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QTreeWidget>
#include <QWindow>
#include <cstring>

#include "DeviceTestSupport.h"
#include "core/controls/ColorTabCtrl.h"
#include "core/controls/TreePropSheet.h"
#include "devices/DeviceGlobals.h"
#include "devices/DeviceSheet.h"
#include "devices/ProbeRunner.h"
#include "fixtures/SilentServer.h"
#include "fixtures/Wait.h"
#include "tests/platform/onvif/FakeOnvifDevice.h"
#include "tests/support/MenuPaste.h"

using namespace devtest;

namespace {

// Object name DriveModal is given for every sheet opened in these tests.
constexpr const char* kSheet = devices::kSheetName;
// The message the P2P page gives for a device ID it will not take; RunIdCases expects exactly
// messages copies of it and nothing else.
const std::string kIdRefused = "Sth error with the ID of device.";

// A way of entering the device ID into the P2P page's field as it opens, what the field then
// shows, what OK stores (empty: OK refuses and nothing is stored) and how many messages were
// shown (each the one about the ID).
struct IdCase {
    const char* what;
    // Run on the ID field after FillP2pPage has filled the rest of the page, so only the ID can
    // make OK refuse.
    std::function<void(QLineEdit*)> enter;
    const char* shown;
    const char* stored;
    int messages;
};

// The clipboard set to text, then pasted through the field's own menu.
void MenuPaste(QLineEdit* e, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    EXPECT_TRUE(PasteFromMenu(*e)) << "no Paste in the menu";
}

class DevicePages : public DeviceTest {
protected:
    // Each test starts with "Yard" as the only group after "Default Group"; group keeps its id for
    // the checks.
    void SetUp() override {
        DeviceTest::SetUp();
        group = AddGroup("Yard");
        g_nSelectedGroup = 1;  // the row after "Default Group" is preselected in the pages
    }
    void TearDown() override {
        // Reset so a test outside this fixture does not start with "Yard" preselected.
        g_nSelectedGroup = 0;
        DeviceTest::TearDown();
    }
    // Picks the page by clicking its entry in the sheet's page tree.
    static QWidget* ShowPage(QWidget* sheet, int index) {
        // The widget DriveModal passes in is taken to be a CTreePropSheet; the page tree is what a
        // user clicks to switch pages.
        auto* s = static_cast<CTreePropSheet*>(sheet);
        QTreeWidget* tree = s->GetPageTree();
        QTreeWidgetItem* item = tree->topLevelItem(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        // Checks that the click switched pages; otherwise the page returned is not the one on
        // screen.
        EXPECT_EQ(s->GetActiveIndex(), index);
        return s->GetPage(index);
    }
    // Shows the P2P page and fills it but for the device ID; its field, which shows the preset.
    static QLineEdit* FillP2pPage(QWidget* sheet, const char* name) {
        // Page 3 is the P2P page; the field is expected to open with the preset, the underscores
        // marking the six places still to fill.
        QWidget* page = ShowPage(sheet, 3);
        Type(page, "name", QString::fromLatin1(name));
        Type(page, "user", QStringLiteral("admin"));
        Type(page, "password", QStringLiteral("pw"));
        auto* id = page->findChild<QLineEdit*>(QStringLiteral("deviceId"));
        // A missing field fails here and nullptr is returned, which every caller then ASSERTs on.
        EXPECT_TRUE(id != nullptr && id->displayText() == "5A:E2:90:__:__:__");
        return id;
    }
    // An add sheet's P2P page with the ID entered, OK pressed (and Cancel where OK refused):
    // what the field showed.
    QString EnterIdAndPressOk(const char* what, const std::function<void(QLineEdit*)>& enter) {
        // shown is read before OK, as a successful OK closes the sheet; when the sheet is still
        // visible OK refused, and Cancel closes it so DriveModal can return.
        QString shown;
        DriveModal(
            kSheet, [] { devices::RunAddSheet(nullptr); },
            [&](QWidget* sheet) {
                QLineEdit* id = FillP2pPage(sheet, what);
                ASSERT_NE(id, nullptr);
                enter(id);
                shown = id->displayText();
                Click(sheet, QStringLiteral("OK"));
                if (sheet->isVisible()) {
                    Click(sheet, QStringLiteral("Cancel"));
                }
            });
        return shown;
    }
    // Each case on a fresh add sheet, OK pressed, the database read back.
    void RunIdCases(const std::vector<IdCase>& cases) {
        // For each case: count the cameras, run the entry, then either the count is unchanged
        // (stored empty) or one camera was added whose ip equals stored.
        for (const IdCase& c : cases) {
            prompts.clear();
            const int before = Rows("SELECT COUNT(*) FROM camera");
            const QString shown = EnterIdAndPressOk(c.what, c.enter);
            Deliver();
            EXPECT_EQ(shown.toStdString(), c.shown) << c.what;
            EXPECT_EQ(prompts, std::vector<std::string>(c.messages, kIdRefused)) << c.what;
            // An empty stored means the case expects OK to refuse and nothing to be written.
            if (*c.stored == '\0') {
                EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), before) << c.what;
                continue;
            }
            ASSERT_EQ(Rows("SELECT COUNT(*) FROM camera"), before + 1) << c.what;
            CameraRecord cam{};
            // The highest camera id is the row this case just added.
            ASSERT_EQ(DbGetCameraById(DbGetMaxCameraId(), &cam), 0);
            EXPECT_STREQ(cam.ip, c.stored) << c.what;
        }
    }
    // Fills an address page and presses OK.
    void AddIpCamera(int pageIndex, const std::string& name, int port, const char* password) {
        DriveModal(
            kSheet, [this] { devices::RunAddSheet(nullptr); },
            [&](QWidget* sheet) {
                QWidget* page = ShowPage(sheet, pageIndex);
                Type(page, "name", QString::fromStdString(name));
                Type(page, "ip", QStringLiteral("127.0.0.1"));
                Type(page, "port", QString::number(port));
                Type(page, "user", QStringLiteral("admin"));
                Type(page, "password", QString::fromLatin1(password));
                Click(sheet, QStringLiteral("OK"));
                if (sheet->isVisible()) {
                    Click(sheet, QStringLiteral("Cancel"));
                }
            });
        Deliver();
    }
    int group = 0;
};

// Reads the digits after the last ':' of the fake device's URL; stoi stops at the first non-digit,
// so a URL ending in ":40123/x" gives 40123.
int PortOf(const FakeOnvifDevice& d) {
    const std::string u = d.Url("");
    return std::stoi(u.substr(u.rfind(':') + 1));
}

TEST_F(DevicePages, OnvifAddChoosesStreamsByProfiles) {
    struct Case {
        int profiles;
        const char* live;
        const char* record;
    };
    // The larger picture records; with one profile both rows get it.
    const Case cases[] = {
        {2, "Profile_1", "Profile_0"}, {1, "Profile_0", "Profile_0"}, {3, "Profile_1", "Profile_0"}};
    // n gives each camera its own name, Gate1 to Gate3, as a taken name is refused.
    int n = 0;
    for (const Case& c : cases) {
        FakeOnvifDevice::Options o;
        o.profiles = c.profiles;
        // A fresh fake device per case, serving c.profiles profiles.
        FakeOnvifDevice device(o);
        const std::string name = "Gate" + std::to_string(++n);
        AddIpCamera(1, name, PortOf(device), "s3cret");
        int deviceId = 0;
        ASSERT_EQ(DbFindDeviceByName(name.c_str(), &deviceId), 0) << c.profiles;
        const int id = DbGetMaxCameraId();
        CameraRecord cam{};
        ASSERT_EQ(DbGetCameraById(id, &cam), 0);
        EXPECT_STREQ(cam.type, "0");
        EXPECT_STREQ(cam.password, "s3cret");
        EXPECT_STREQ(cam.comment, "255.255.255.0");  // the netmask of the network read
        ProfileRecord live{}, record{};
        live.cameraid = record.cameraid = id;
        ASSERT_EQ(DbGetLiveProfile(&live), 0);
        ASSERT_EQ(DbGetRecordProfile(&record), 0);
        EXPECT_EQ(std::string(live.rtspurl), std::string("rtsp://127.0.0.1:8554/") + c.live);
        EXPECT_EQ(std::string(record.rtspurl), std::string("rtsp://127.0.0.1:8554/") + c.record);
        int groupId = -1;
        EXPECT_EQ(DbGetCameraGroupId(id, &groupId), 0);
        EXPECT_EQ(groupId, group);
        // The newest notification is the add of this camera, carrying its id.
        EXPECT_EQ(sink.received.back(), std::make_pair(int(UWM_DEVICE_ADDED), id));
    }
    // gtest evaluates the streamed prompts.front() only when the check fails, that is when prompts
    // is not empty.
    EXPECT_TRUE(prompts.empty()) << prompts.front();
}

TEST_F(DevicePages, MediaServiceOnlyAtTheReportedAddressIsFound) {
    // "/onvif/Media" is 404 and the device service refuses media calls: only the address the
    // device reports serves them. Both pages find it.
    for (int page : {0, 1}) {
        FakeOnvifDevice::Options o;
        o.mediaOnlyAtXAddr = true;
        o.mediaXAddr = "/onvif/media_service";
        FakeOnvifDevice cam(o);
        const std::string name = "Shed" + std::to_string(page);
        AddIpCamera(page, name, PortOf(cam), "s3cret");
        int deviceId = 0;
        EXPECT_EQ(DbFindDeviceByName(name.c_str(), &deviceId), 0) << (prompts.empty() ? "" : prompts.front());
        bool servedThere = false;
        for (const auto& c : cam.CallsOf("GetStreamUri")) {
            // True once any GetStreamUri call arrived on the path the device reported.
            servedThere = servedThere || c.path == "/onvif/media_service";
        }
        EXPECT_TRUE(servedThere);
    }
    // One camera from each page, two in all.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 2);
}

// The wrong password on either address page gives one failure message and writes nothing to any of
// the four tables, nor any added notification.
TEST_F(DevicePages, WrongPasswordStoresNothing) {
    FakeOnvifDevice::Options o;
    FakeOnvifDevice cam(o);
    for (int page : {0, 1}) {
        prompts.clear();
        AddIpCamera(page, "Nope", PortOf(cam), "wrong");
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0], "Failed.Please check IP,username or password.");
    }
    for (const char* table : {"camera", "device", "profile", "groupitem"}) {
        EXPECT_EQ(Rows(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    EXPECT_EQ(sink.Count(UWM_DEVICE_ADDED), 0);
}

TEST_F(DevicePages, MakerCameraModelBecomesItsUuid) {
    // Each pair is the model the device reports and the uuid expected in the camera row: "M2100"
    // is stored as it is, "IPC" becomes "networkcamera".
    const std::pair<const char*, const char*> cases[] = {{"M2100", "M2100"}, {"IPC", "networkcamera"}};
    int n = 0;
    for (const auto& [model, uuid] : cases) {
        FakeOnvifDevice::Options o;
        o.productModel = model;
        FakeOnvifDevice cam(o);
        AddIpCamera(0, "Maker" + std::to_string(++n), PortOf(cam), "s3cret");
        CameraRecord row{};
        ASSERT_EQ(DbGetCameraById(DbGetMaxCameraId(), &row), 0) << model;
        EXPECT_STREQ(row.uuid, uuid);
        EXPECT_STREQ(row.type, "2");
        EXPECT_STREQ(row.company, "Ostrilane");
        EXPECT_EQ(cam.CallsOf("productmodel").size(), 2u);  // challenged, then answered
        // The credentials never ride in the address.
        EXPECT_EQ(cam.RawTraffic().find("pwd="), std::string::npos);
    }
}

// A server that never answers hangs the probe; a 20 ms GUI timer counts its ticks while the probe
// box is visible and presses Cancel on the fifth, which works only if the GUI thread keeps running
// during the probe.
TEST_F(DevicePages, HungDeviceKeepsTheWindowResponsiveAndCancelEndsTheProbe) {
    ztx::fixtures::SilentServer silent;
    int ticks = 0;
    int ticksWhileProbing = 0;
    bool cancelled = false;
    QTimer gui;
    QObject::connect(&gui, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QProgressDialog*>(w);
            // The box is recognised by its object name and visibility; other top-level windows are
            // skipped.
            if (box == nullptr || box->objectName() != QLatin1String(devices::kProbeBoxName) ||
                !box->isVisible()) {
                continue;
            }
            ++ticksWhileProbing;
            // The GUI thread keeps running while the probe hangs: press Cancel after a few turns.
            if (ticksWhileProbing == 5 && !cancelled) {
                cancelled = true;
                Click(box, QStringLiteral("Cancel"));
            }
        }
    });
    gui.start(20);
    // Returns once the sheet has closed, after the cancelled probe's failure message and
    // AddIpCamera's Cancel.
    AddIpCamera(1, "Hung", silent.Port(), "s3cret");
    gui.stop();
    EXPECT_TRUE(cancelled);
    // At least five ticks with the box up show the event loop ran while the probe hung.
    EXPECT_GE(ticksWhileProbing, 5);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Failed.Please check IP,username or password.");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 0);
}

TEST_F(DevicePages, PortAndAddressChecks) {
    struct Case {
        const char* ip;
        const char* port;
        const char* message;
    };
    const Case cases[] = {
        {"127.0.0.1", "0", "Please input the port between 1 and 65535."},
        {"127.0.0.1", "65536", "Please input the port between 1 and 65535."},
        {"127.0.0.1", "80x", "Please input the port between 1 and 65535."},
        {"127.0.0.1/x?", "80", "The IP address is invalid."},
        {"192.168.1.255", "80", "The IP address is invalid."},
    };
    for (const Case& c : cases) {
        prompts.clear();
        DriveModal(
            kSheet, [] { devices::RunAddSheet(nullptr); },
            [&](QWidget* sheet) {
                QWidget* page = ShowPage(sheet, 1);
                Type(page, "name", QStringLiteral("Cam"));
                Type(page, "ip", QString::fromLatin1(c.ip));
                Type(page, "port", QString::fromLatin1(c.port));
                Type(page, "user", QStringLiteral("admin"));
                Type(page, "password", QStringLiteral("pw"));
                Click(sheet, QStringLiteral("OK"));
                // OK refused, so the sheet must still be open for the Cancel that follows.
                EXPECT_TRUE(sheet->isVisible());
                Click(sheet, QStringLiteral("Cancel"));
            });
        ASSERT_EQ(prompts.size(), 1u) << c.ip << " " << c.port;
        EXPECT_EQ(prompts[0], c.message);
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 0);
}

TEST_F(DevicePages, RtspAddEditAndStoredPasswordNeverShown) {
    DriveModal(
        kSheet, [] { devices::RunAddSheet(nullptr); },
        [&](QWidget* sheet) {
            QWidget* page = ShowPage(sheet, 2);
            // Only stream addresses are taken.
            for (const char* bad : {"rtsp://", "file:///etc/passwd", "http://10.0.0.1/x"}) {
                prompts.clear();
                Type(page, "name", QStringLiteral("Hall"));
                Type(page, "primaryUrl", QString::fromLatin1(bad));
                // Apply runs the same checks as OK but keeps the sheet open, so every bad URL is
                // tried on the one page before OK.
                Click(sheet, QStringLiteral("Apply"));
                ASSERT_EQ(prompts.size(), 1u) << bad;
                EXPECT_EQ(prompts[0], "The primary is lawless.");
            }
            prompts.clear();
            Type(page, "name", QStringLiteral("Hall"));
            Type(page, "primaryUrl", QStringLiteral("rtsp://10.0.0.5/main"));
            Type(page, "user", QStringLiteral("viewer"));
            // '@', ':' and '/' all have meanings inside a URL; the password must still come back
            // unchanged.
            Type(page, "password", QStringLiteral("p@ss:w/rd"));
            Click(sheet, QStringLiteral("OK"));
        });
    Deliver();
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    const int id = DbGetMaxCameraId();
    ProfileRecord live{}, record{};
    live.cameraid = record.cameraid = id;
    DbGetLiveProfile(&live);
    DbGetRecordProfile(&record);
    EXPECT_STREQ(live.rtspurl, "rtsp://10.0.0.5/main");  // the secondary held only "rtsp://"
    EXPECT_STREQ(record.rtspurl, "rtsp://10.0.0.5/main");
    CameraRecord cam{};
    DbGetCameraById(id, &cam);
    EXPECT_STREQ(cam.type, "1");
    EXPECT_STREQ(cam.uuid, "Unknown");

    // Editing: the password edit never holds the stored password; renaming keeps it.
    sink.received.clear();
    DriveModal(
        kSheet, [id] { devices::RunEditSheet(nullptr, id, false); },
        [&](QWidget* sheet) {
            auto* pw = sheet->findChild<QLineEdit*>(QStringLiteral("password"));
            ASSERT_NE(pw, nullptr);
            // The field holds some non-empty text that is not the password; OK with that text left
            // alone keeps the stored password, as checked after the edit.
            EXPECT_NE(pw->text(), QStringLiteral("p@ss:w/rd"));
            EXPECT_FALSE(pw->text().isEmpty());
            Type(sheet, "name", QStringLiteral("Hallway"));
            Click(sheet, QStringLiteral("OK"));
        });
    Deliver();
    DbGetCameraById(id, &cam);
    EXPECT_STREQ(cam.password, "p@ss:w/rd");
    DeviceRecord dev{};
    DbGetDeviceByCameraId(id, &dev);
    EXPECT_STREQ(dev.name, "Hallway");
    EXPECT_EQ(sink.Count(UWM_DEVICE_MODIFIED), 1);
    // The stored form is sealed, not the typed text.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera WHERE password LIKE '%p@ss%'"), 0);
}

// Addresses a camera cannot be opened at are refused at OK with what is wrong with them, in
// either field; nothing is stored.
TEST_F(DevicePages, RtspAddressesAreRefusedWithWhatIsWrong) {
    const struct {
        const char* primary;
        const char* secondary;
        const char* message;
    } cases[] = {
        {"rtsp://10.0.0.5/my cam", "rtsp://", "Primary holds a blank; a stream address has none."},
        {"rtsp:///h264", "rtsp://", "Primary names no camera: write its address after rtsp://."},
        {"rtsp://10.0.0.5:99999/h264", "rtsp://",
         "Primary has port 99999; a port is a number from 1 to 65535."},
        {"rtsp://10.0.0.5/main", "rtsp://10.0.0.5:0/sub",
         "Secondary has port 0; a port is a number from 1 to 65535."},
        {"rtsp://10.0.0.5/main", "http://10.0.0.5/sub", "Secondary must begin with rtsp:// or rtsps://."},
        {"rtsp://10.0.0.5/main", "rtsps://", "Secondary names no camera: write its address after rtsp://."},
    };
    for (const auto& c : cases) {
        prompts.clear();
        DriveModal(
            kSheet, [] { devices::RunAddSheet(nullptr); },
            [&](QWidget* sheet) {
                QWidget* page = ShowPage(sheet, 2);
                Type(page, "name", QStringLiteral("Hall"));
                Type(page, "primaryUrl", QString::fromLatin1(c.primary));
                Type(page, "secondaryUrl", QString::fromLatin1(c.secondary));
                Click(sheet, QStringLiteral("OK"));
                EXPECT_TRUE(sheet->isVisible()) << c.primary;
                Click(sheet, QStringLiteral("Cancel"));
            });
        Deliver();
        EXPECT_EQ(prompts, std::vector<std::string>{c.message}) << c.primary << " " << c.secondary;
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 0) << c.primary;
    }
}

// Text longer than a field's column or the P2P protocol's field, pasted (keys or menu) or typed,
// is refused whole where it is entered, with the field and its limit named; the field keeps what
// it held, and what fits is stored whole.
TEST_F(DevicePages, OverlongEntriesAreRefusedWholeWithTheirLimit) {
    // 16 + 312 = 328 characters, over the 255 limit.
    const QString longUrl = "rtsp://10.0.0.5/" + QString(312, QLatin1Char('x'));  // 328 characters
    // 16 + 239 = 255 characters, exactly the limit, so one more key would make 256.
    const QString url255 = "rtsp://10.0.0.5/" + QString(239, QLatin1Char('y'));
    // %1 is the field's name, %2 its limit, %3 the length the field would have reached with the
    // entry.
    const QString refused = QStringLiteral(
        "%1 holds at most %2 characters; with this entry it would have %3. "
        "The entry was not taken.");
    // Selects all before pasting, so the pasted text would replace the whole field.
    auto ctrlV = [](QLineEdit* e, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    };
    // The message comes once the key or menu choice is done with.
    auto shown = [this](const QString& text) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !prompts.empty(); }, ztx::fixtures::kDeadlineMs));
        EXPECT_EQ(prompts, std::vector<std::string>{text.toStdString()});
        prompts.clear();
    };
    DriveModal(
        kSheet, [] { devices::RunAddSheet(nullptr); },
        [&](QWidget* sheet) {
            QWidget* page = ShowPage(sheet, 2);
            Type(page, "name", QStringLiteral("Hall"));
            auto* primary = page->findChild<QLineEdit*>(QStringLiteral("primaryUrl"));
            auto* secondary = page->findChild<QLineEdit*>(QStringLiteral("secondaryUrl"));
            ctrlV(primary, longUrl);
            shown(refused.arg("Primary").arg(255).arg(328));
            EXPECT_EQ(primary->text(), QStringLiteral("rtsp://"));
            MenuPaste(secondary, longUrl);
            shown(refused.arg("Secondary").arg(255).arg(335));  // after the "rtsp://" it held
            EXPECT_EQ(secondary->text(), QStringLiteral("rtsp://"));
            // OK with nothing taken refuses as for an empty address.
            Click(sheet, QStringLiteral("OK"));
            EXPECT_EQ(prompts, std::vector<std::string>{"The primary is lawless."});
            prompts.clear();
            // 255 characters fit; the single "z" would make 256 and is refused, leaving the field
            // as it was.
            Type(page, "primaryUrl", url255);
            QTest::keyClicks(primary, QStringLiteral("z"));
            shown(refused.arg("Primary").arg(255).arg(256));
            EXPECT_EQ(primary->text(), url255);
            Click(sheet, QStringLiteral("OK"));
        });
    Deliver();
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    ProfileRecord record{};
    record.cameraid = DbGetMaxCameraId();
    ASSERT_EQ(DbGetRecordProfile(&record), 0);
    EXPECT_EQ(QString::fromUtf8(record.rtspurl), url255);

    // P2P: the protocol's fields take 15.
    const QString password20 = QStringLiteral("Abcdefghij0123456789");
    DriveModal(
        kSheet, [] { devices::RunAddSheet(nullptr); },
        [&](QWidget* sheet) {
            QWidget* page = ShowPage(sheet, 3);
            Type(page, "name", QStringLiteral("Peer"));
            // Typed in lower case and without colons; it is stored upper case and without colons,
            // as checked below.
            Type(page, "deviceId", QStringLiteral("5ae290010203"));
            auto* user = page->findChild<QLineEdit*>(QStringLiteral("user"));
            auto* password = page->findChild<QLineEdit*>(QStringLiteral("password"));
            Type(page, "user", QStringLiteral("operator"));
            ctrlV(password, password20);
            // The password held nothing, so the refused 20 characters leave it empty.
            shown(refused.arg("Password").arg(15).arg(20));
            EXPECT_TRUE(password->text().isEmpty());
            // "operator-on-duty" is 16 characters; with "operator" selected it would replace it
            // and still be one over 15.
            ctrlV(user, QStringLiteral("operator-on-duty"));
            shown(refused.arg("User Name").arg(15).arg(16));
            EXPECT_EQ(user->text(), QStringLiteral("operator"));
            // 15 characters fit exactly; the 16th key is refused, so the first 15 are what gets
            // stored.
            Type(page, "password", password20.left(15));
            QTest::keyClicks(password, QStringLiteral("9"));
            shown(refused.arg("Password").arg(15).arg(16));
            Click(sheet, QStringLiteral("OK"));
        });
    Deliver();
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    CameraRecord cam{};
    ASSERT_EQ(DbGetCameraById(DbGetMaxCameraId(), &cam), 0);
    EXPECT_STREQ(cam.ip, "5AE290010203");
    EXPECT_STREQ(cam.username, "operator");
    EXPECT_EQ(std::string(cam.password), password20.left(15).toStdString());
}

// A long name is cut to its column on a character boundary, when added and when renamed.
TEST_F(DevicePages, LongNamesAreCutBetweenCharacters) {
    // Types ASCII, then a character the keyboard gives as text.
    const auto typeName = [](QWidget* root, int ascii, char fill, const QString& tail) {
        Type(root, "name", QString(ascii, QLatin1Char(fill)));
        auto* e = root->findChild<QLineEdit*>(QStringLiteral("name"));
        // Each character is sent as a key with text and no key code, the way a character not on
        // the keyboard arrives.
        for (const QChar c : tail)
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    DriveModal(
        kSheet, [] { devices::RunAddSheet(nullptr); },
        [&](QWidget* sheet) {
            QWidget* page = ShowPage(sheet, 2);
            // 62 'a', then 'ä' (two bytes in UTF-8) and 'b'; the expected 62 'a' shows the 'ä' was
            // dropped whole rather than split at the column's limit.
            typeName(page, 62, 'a', QStringLiteral("\u00e4b"));
            Type(page, "primaryUrl", QStringLiteral("rtsp://10.0.0.5/main"));
            Click(sheet, QStringLiteral("OK"));
        });
    Deliver();
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    const int id = DbGetMaxCameraId();
    DeviceRecord dev{};
    ASSERT_EQ(DbGetDeviceByCameraId(id, &dev), 0);
    EXPECT_EQ(std::string(dev.name), std::string(62, 'a'));

    DriveModal(
        kSheet, [id] { devices::RunEditSheet(nullptr, id, false); },
        [&](QWidget* sheet) {
            typeName(sheet, 61, 'b', QStringLiteral("\u20ac"));  // three bytes from byte 62
            Click(sheet, QStringLiteral("OK"));
        });
    Deliver();
    ASSERT_EQ(DbGetDeviceByCameraId(id, &dev), 0);
    EXPECT_EQ(std::string(dev.name), std::string(61, 'b'));
}

TEST_F(DevicePages, P2pIdsAreNormalisedAndNeverShared) {
    auto addP2p = [&](const char* name, const char* digits) {
        DriveModal(
            kSheet, [] { devices::RunAddSheet(nullptr); },
            [&](QWidget* sheet) {
                QWidget* page = ShowPage(sheet, 3);
                Type(page, "name", QString::fromLatin1(name));
                Type(page, "deviceId", QString::fromLatin1(digits));
                Type(page, "user", QStringLiteral("admin"));
                Type(page, "password", QStringLiteral("pw"));
                Click(sheet, QStringLiteral("OK"));
                if (sheet->isVisible()) {
                    Click(sheet, QStringLiteral("Cancel"));
                }
            });
        Deliver();
    };
    // Typed as lower case without colons; stored as "5AE290010203" with type "3".
    addP2p("P1", "5ae290010203");
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    const int first = DbGetMaxCameraId();
    CameraRecord cam{};
    DbGetCameraById(first, &cam);
    EXPECT_STREQ(cam.ip, "5AE290010203");
    EXPECT_STREQ(cam.type, "3");
    // Eleven digits are not a whole ID and are refused.
    addP2p("P2", "5ae29001020");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "Sth error with the ID of device.");
    prompts.clear();
    // The same ID as P1 is refused as taken.
    addP2p("P3", "5ae290010203");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "The ID has exist.");
    prompts.clear();
    // A different ID is accepted, so a second camera is added.
    addP2p("P4", "5ae290010204");
    const int second = DbGetMaxCameraId();
    ASSERT_NE(first, second);
    // Editing the second to the first's ID is refused as well.
    DriveModal(
        kSheet, [second] { devices::RunEditSheet(nullptr, second, false); },
        [&](QWidget* sheet) {
            // Typed over the second camera's ID through the edit sheet.
            Type(sheet, "deviceId", QStringLiteral("5ae290010203"));
            Click(sheet, QStringLiteral("OK"));
            EXPECT_TRUE(sheet->isVisible());
            Click(sheet, QStringLiteral("Cancel"));
        });
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "The ID has exist.");
    DbGetCameraById(second, &cam);
    // The refused edit leaves the second camera's stored ID as it was.
    EXPECT_STREQ(cam.ip, "5AE290010204");
}

// The printed device ID entered into the field as it opens (preset with the vendor's part): the
// rest typed after a click, select-all and typing, or a paste, each give exactly that ID; an ID
// that is not whole is refused with a message and nothing is stored.
TEST_F(DevicePages, P2pIdTypedOrPastedOverThePresetIsThatId) {
    struct Case {
        const char* what;
        std::function<void(QLineEdit*)> enter;
        const char* shown;  // empty: refused
    };
    // Clicks the middle of the field, placing the cursor by the mouse as a user would.
    auto clickInto = [](QLineEdit* e) { QTest::mouseClick(e, Qt::LeftButton, {}, e->rect().center()); };
    auto paste = [](QLineEdit* e, const char* id) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(id));
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    };
    const Case cases[] = {
        {"click, Ctrl+A, type",
         [&](QLineEdit* e) {
             clickInto(e);
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
             // Ctrl+A must select the whole display, preset and blank places included, so the
             // typing replaces all of it.
             EXPECT_EQ(e->selectedText(), e->displayText());
             QTest::keyClicks(e, "5a:e2:90:00:00:02");
         },
         "5a:e2:90:00:00:02"},
        {"click, paste", [&](QLineEdit* e) { clickInto(e), paste(e, "5A:E2:90:00:00:03"); },
         "5A:E2:90:00:00:03"},
        {"paste at the start",
         [&](QLineEdit* e) {
             clickInto(e);
             QTest::keyClick(e, Qt::Key_Home);
             paste(e, "5A:E2:90:00:00:04");
         },
         "5A:E2:90:00:00:04"},
        {"Ctrl+A, paste",
         [&](QLineEdit* e) {
             clickInto(e);
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
             paste(e, "5A:E2:90:00:00:05");
         },
         "5A:E2:90:00:00:05"},
        {"menu Paste", [&](QLineEdit* e) { MenuPaste(e, QStringLiteral("5A:E2:90:00:00:08")); },
         "5A:E2:90:00:00:08"},
        {"the digits after the preset", [&](QLineEdit* e) { clickInto(e), QTest::keyClicks(e, "000006"); },
         "5A:E2:90:00:00:06"},
        {"Ctrl+A, a part",
         [&](QLineEdit* e) {
             clickInto(e);
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
             // Five pairs, ten digits, are not a whole ID and are refused at OK.
             QTest::keyClicks(e, "5A:E2:90:00:07");
         },
         ""},
    };
    for (const Case& c : cases) {
        prompts.clear();
        const int before = Rows("SELECT 1 FROM camera");
        const QString shown = EnterIdAndPressOk(c.what, c.enter);
        Deliver();
        if (*c.shown == '\0') {
            EXPECT_EQ(prompts, std::vector<std::string>{"Sth error with the ID of device."}) << c.what;
            EXPECT_EQ(Rows("SELECT 1 FROM camera"), before) << c.what;
            continue;
        }
        EXPECT_EQ(shown.toStdString(), c.shown) << c.what;
        ASSERT_TRUE(prompts.empty()) << c.what << ": " << prompts.front();
        CameraRecord cam{};
        ASSERT_EQ(DbGetCameraById(DbGetMaxCameraId(), &cam), 0);
        // The stored ip is the shown ID without colons and in upper case, e.g. "5a:e2:90:00:00:02"
        // becomes "5AE290000002".
        EXPECT_EQ(cam.ip, QString::fromLatin1(c.shown).remove(':').toUpper().toStdString()) << c.what;
    }
}

// The ID typed key by key with the cursor inside the preset (a click at its left edge, Home, a
// click between its digits): each key takes the place of the digit at the cursor and steps over
// the colons, so nothing moves. A whole ID typed from the start is that ID; typed from inside the
// preset it has no room and is refused, as is a part. Apply stores it and shows the preset again,
// as the page opened.
TEST_F(DevicePages, P2pIdTypedInsideThePresetKeepsItsPlace) {
    // A click at the leftmost point of the field that puts the cursor at the text position.
    auto clickAt = [](QLineEdit* e, int position) {
        QPoint at(2, e->height() / 2);
        // Walks right one pixel at a time until cursorPositionAt reports position or more, or the
        // field's width is reached.
        while (at.x() < e->width() && e->cursorPositionAt(at) < position) {
            at.rx()++;
        }
        QTest::mouseClick(e, Qt::LeftButton, {}, at);
    };
    struct Case {
        const char* what;
        std::function<void(QLineEdit*)> place;
        int position;            // where the cursor is before the first key
        const char* firstShown;  // the field after the first key
        int cursorAfter;         // and where its cursor is then
        const char* typed;
        const char* stored;  // empty: refused
    };
    // Traced: at cursor 0 the first key '5' takes the place of the preset '5', so the text is
    // unchanged and the cursor is at 1; at cursor 4 the key '5' replaces the '2', giving "5A:E5",
    // and the cursor steps over the colon to 6, after which the rest has no room.
    const Case cases[] = {
        {"left edge", [&](QLineEdit* e) { clickAt(e, 0); }, 0, "5A:E2:90:__:__:__", 1, "5A:E2:90:00:00:05",
         "5AE290000005"},
        {"Home",
         [&](QLineEdit* e) {
             clickAt(e, 8);
             QTest::keyClick(e, Qt::Key_Home);
         },
         0, "5A:E2:90:__:__:__", 1, "5a:e2:90:00:00:06", "5AE290000006"},
        {"left edge, no colons", [&](QLineEdit* e) { clickAt(e, 0); }, 0, "0A:E2:90:__:__:__", 1,
         "0A1122334455", "0A1122334455"},
        {"between E and 2", [&](QLineEdit* e) { clickAt(e, 4); }, 4, "5A:E5:90:__:__:__", 6,
         "5A:E2:90:00:00:07", ""},
        {"between E and 2, one digit", [&](QLineEdit* e) { clickAt(e, 4); }, 4, "5A:E3:90:__:__:__", 6, "3",
         ""},
        {"left edge, the last six digits", [&](QLineEdit* e) { clickAt(e, 0); }, 0, "0A:E2:90:__:__:__", 1,
         "000009", ""},
    };
    for (const Case& c : cases) {
        prompts.clear();
        const int before = Rows("SELECT 1 FROM camera");
        QString afterFirst, afterApply;
        int cursorAfterFirst = -1;
        DriveModal(
            kSheet, [] { devices::RunAddSheet(nullptr); },
            [&](QWidget* sheet) {
                QLineEdit* id = FillP2pPage(sheet, c.what);
                ASSERT_NE(id, nullptr);
                c.place(id);
                EXPECT_EQ(id->cursorPosition(), c.position) << c.what;
                const QString typed = QString::fromLatin1(c.typed);
                // The first character is typed alone so the field and cursor can be read before
                // the rest.
                QTest::keyClicks(id, typed.left(1));
                afterFirst = id->displayText();
                cursorAfterFirst = id->cursorPosition();
                QTest::keyClicks(id, typed.mid(1));
                // Apply stores the camera and keeps the sheet open, so the field can be read
                // afterwards; Cancel then closes it.
                Click(sheet, QStringLiteral("Apply"));
                afterApply = id->displayText();
                Click(sheet, QStringLiteral("Cancel"));
            });
        Deliver();
        EXPECT_EQ(afterFirst.toStdString(), c.firstShown) << c.what;
        EXPECT_EQ(cursorAfterFirst, c.cursorAfter) << c.what;
        if (*c.stored == '\0') {
            // The keys that had no room and then Apply are refused, each with the message.
            EXPECT_FALSE(prompts.empty()) << c.what;
            EXPECT_EQ(prompts, std::vector<std::string>(prompts.size(), kIdRefused)) << c.what;
            EXPECT_EQ(Rows("SELECT 1 FROM camera"), before) << c.what;
            continue;
        }
        ASSERT_TRUE(prompts.empty()) << c.what << ": " << prompts.front();
        CameraRecord cam{};
        ASSERT_EQ(DbGetCameraById(DbGetMaxCameraId(), &cam), 0);
        EXPECT_STREQ(cam.ip, c.stored) << c.what;
        EXPECT_EQ(afterApply.toStdString(), "5A:E2:90:__:__:__") << c.what;
    }
}

// A digit typed by mistake after a stored device's whole ID is refused with the message and the
// field keeps the ID; OK is refused too, as the entry was not an ID, and the stored ID stays.
TEST_F(DevicePages, P2pDigitTypedAfterAWholeIdIsRefused) {
    DriveModal(
        kSheet, [] { devices::RunAddSheet(nullptr); },
        [&](QWidget* sheet) {
            ASSERT_NE(FillP2pPage(sheet, "Barn"), nullptr);
            Type(sheet, "deviceId", QStringLiteral("5A:E2:90:00:00:05"));
            Click(sheet, QStringLiteral("OK"));
        });
    Deliver();
    ASSERT_TRUE(prompts.empty()) << prompts.front();
    const int camera = DbGetMaxCameraId();
    QString shown;
    DriveModal(
        kSheet, [camera] { devices::RunEditSheet(nullptr, camera, false); },
        [&](QWidget* sheet) {
            auto* id = sheet->findChild<QLineEdit*>(QStringLiteral("deviceId"));
            ASSERT_NE(id, nullptr);
            // A click 4 px from the right edge puts the cursor at 17, the end of
            // "5A:E2:90:00:00:05".
            QTest::mouseClick(id, Qt::LeftButton, {}, QPoint(id->width() - 4, id->height() / 2));
            ASSERT_EQ(id->cursorPosition(), 17);
            QTest::keyClicks(id, "7");
            shown = id->displayText();
            Click(sheet, QStringLiteral("OK"));
            EXPECT_TRUE(sheet->isVisible());
            Click(sheet, QStringLiteral("Cancel"));
        });
    EXPECT_EQ(shown.toStdString(), "5A:E2:90:00:00:05");
    // Two messages: one for the refused key, one for OK.
    EXPECT_EQ(prompts, std::vector<std::string>(2, kIdRefused));
    CameraRecord cam{};
    ASSERT_EQ(DbGetCameraById(camera, &cam), 0);
    EXPECT_STREQ(cam.ip, "5AE290000005");
}

namespace {

// Input on the ID field as a person gives it.
void ClickAtEnd(QLineEdit* e) {
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2));
}
// A click that puts the cursor at the text position.
void ClickAt(QLineEdit* e, int position) {
    QPoint at(2, e->height() / 2);
    while (at.x() < e->width() && e->cursorPositionAt(at) < position) {
        at.rx()++;
    }
    QTest::mouseClick(e, Qt::LeftButton, {}, at);
}
void Paste(QLineEdit* e, const char* text) {
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
}
// Sets the X selection, not the clipboard, then middle-clicks near the right edge, where that
// selection is pasted.
void MiddleClickAtEnd(QLineEdit* e, const char* selected) {
    QGuiApplication::clipboard()->setText(QString::fromLatin1(selected), QClipboard::Selection);
    QTest::mouseClick(e, Qt::MiddleButton, {}, QPoint(e->width() - 4, e->height() / 2));
}
// Ctrl+A and Backspace blank every place of the field before the keys are typed.
void ClearAndType(QLineEdit* e, const char* keys) {
    ClickAtEnd(e);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, QString::fromLatin1(keys));
}

}  // namespace

// The field holds only what the user meant: a digit or a paste that cannot be part of a 12-digit
// ID is refused with the message, never cut to fit, and OK then refuses; Backspace, Delete and
// selections blank places without moving the others; a second paste replaces the first.
TEST_F(DevicePages, P2pIdKeysAndPastesStoreOnlyWhatWasMeant) {
    // Traced message counts: fourteen digits give two refused keys plus OK's refusal, 3; the whole
    // ID typed after the preset fills the six blank places with "5A:E2:90", then its six remaining
    // digits are each refused and OK refuses too, 7.
    RunIdCases({
        {"fourteen digits typed into the empty field",
         [](QLineEdit* e) { ClearAndType(e, "5ae29000000011"); }, "5a:e2:90:00:00:00", "", 3},
        {"thirteen digits pasted over a selection",
         [](QLineEdit* e) {
             ClickAtEnd(e);
             QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
             Paste(e, "5AE29000000EF");
         },
         "5A:E2:90:__:__:__", "", 2},
        {"one more key behind a whole ID",
         [](QLineEdit* e) {
             ClearAndType(e, "5A:E2:90:00:00:05");
             QTest::keyClick(e, Qt::Key_End);
             QTest::keyClicks(e, "7");
         },
         "5A:E2:90:00:00:05", "", 2},
        {"a second paste at the end straight after a paste",
         [](QLineEdit* e) {
             ClickAtEnd(e);
             Paste(e, "5A:E2:90:00:00:01");
             // The second paste replaces the first; dashes are taken as separators.
             Paste(e, "5A-E2-90-00-00-02");
         },
         "5A:E2:90:00:00:02", "5AE290000002", 0},
        {"a paste after a click at the end of a pasted ID",
         [](QLineEdit* e) {
             Paste(e, "5A:E2:90:00:00:01");
             ClickAtEnd(e);
             // A space is taken as a separator and lower case is shown as pasted, stored upper
             // case.
             Paste(e, "5ae290 000003");
         },
         "5a:e2:90:00:00:03", "5AE290000003", 0},
        {"two Backspaces across a colon",
         [](QLineEdit* e) {
             ClearAndType(e, "5A:E2:90:00:00:01");
             // Cursor after "5A:E2:90:"; the first Backspace steps over the colon and blanks the
             // '0', the second blanks the '9'.
             ClickAt(e, 9);
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClick(e, Qt::Key_Backspace);
         },
         "5A:E2:__:00:00:01", "", 1},
        {"two Backspaces across a colon, the pair typed again",
         [](QLineEdit* e) {
             ClearAndType(e, "5A:E2:90:00:00:01");
             ClickAt(e, 9);
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClick(e, Qt::Key_Backspace);
             QTest::keyClicks(e, "91");
         },
         "5A:E2:91:00:00:01", "5AE291000001", 0},
        {"Delete",
         [](QLineEdit* e) {
             ClearAndType(e, "5A:E2:90:00:00:01");
             QTest::keyClick(e, Qt::Key_Home);
             // Delete blanks the first place without moving the others; OK then refuses.
             QTest::keyClick(e, Qt::Key_Delete);
         },
         "_A:E2:90:00:00:01", "", 1},
        {"Delete of a selection, then digits",
         [](QLineEdit* e) {
             ClearAndType(e, "5A:E2:90:00:00:01");
             ClickAt(e, 3);
             // From position 3, two Shift+Right select "E2", which Delete blanks.
             QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
             QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
             QTest::keyClick(e, Qt::Key_Delete);
             EXPECT_EQ(e->displayText(), "5A:__:90:00:00:01");
             QTest::keyClicks(e, "77");
         },
         "5A:77:90:00:00:01", "5A7790000001", 0},
        {"the whole ID typed after a click into the preset",
         [](QLineEdit* e) {
             ClickAtEnd(e);
             QTest::keyClicks(e, "5A:E2:90:00:00:01");
         },
         "5A:E2:90:5A:E2:90", "", 7},
    });
}

// The X selection pasted with the middle button goes the way of every paste.
TEST_F(DevicePages, P2pIdMiddleClickPastesTheSelection) {
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        GTEST_SKIP() << "the platform " << QGuiApplication::platformName().toStdString()
                     << " has no X selection; the run under Xvfb covers middle clicks";
    }
    // A trailing space is taken, a second middle click replaces the first, the same selection
    // twice gives one ID rather than two, and thirteen digits are refused (the paste plus OK, 2).
    RunIdCases({
        {"middle click", [](QLineEdit* e) { MiddleClickAtEnd(e, "5ae290 00000c "); }, "5a:e2:90:00:00:0c",
         "5AE29000000C", 0},
        {"a second middle click",
         [](QLineEdit* e) {
             MiddleClickAtEnd(e, "5ae290 00000c ");
             MiddleClickAtEnd(e, "5A:E2:90:00:00:0D");
         },
         "5A:E2:90:00:00:0D", "5AE29000000D", 0},
        {"the same selection twice",
         [](QLineEdit* e) {
             MiddleClickAtEnd(e, "5ae290 00000e ");
             MiddleClickAtEnd(e, "5ae290 00000e ");
         },
         "5a:e2:90:00:00:0e", "5AE29000000E", 0},
        {"thirteen digits", [](QLineEdit* e) { MiddleClickAtEnd(e, "5AE29000000EF"); }, "5A:E2:90:__:__:__",
         "", 2},
    });
}

// A middle click with a selection longer than the P2P protocol's password field is refused whole
// with the limit named, as a key paste is; the field stays empty and OK stores nothing.
TEST_F(DevicePages, P2pPasswordMiddleClickOfALongSelectionIsRefusedWhole) {
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        GTEST_SKIP() << "the platform " << QGuiApplication::platformName().toStdString()
                     << " has no X selection; the run under Xvfb covers middle clicks";
    }
    DriveModal(
        kSheet, [] { devices::RunAddSheet(nullptr); },
        [&](QWidget* sheet) {
            QLineEdit* id = FillP2pPage(sheet, "Peer");
            ASSERT_NE(id, nullptr);
            // The six digits fill the blank places, so the ID is whole and only the password can
            // stop OK.
            QTest::keyClicks(id, "000001");
            auto* password = id->parentWidget()->findChild<QLineEdit*>(QStringLiteral("password"));
            password->clear();
            MiddleClickAtEnd(password, "Abcdefghij0123456789");
            EXPECT_TRUE(QTest::qWaitFor([this] { return !prompts.empty(); }, ztx::fixtures::kDeadlineMs));
            EXPECT_TRUE(password->text().isEmpty());
            Click(sheet, QStringLiteral("OK"));
            EXPECT_TRUE(sheet->isVisible());
            Click(sheet, QStringLiteral("Cancel"));
        });
    Deliver();
    // The paste's refusal comes first; the password then stays empty, so OK gives the
    // empty-credentials message.
    EXPECT_EQ(prompts,
              (std::vector<std::string>{
                  "Password holds at most 15 characters; with this entry it would have 20. The entry "
                  "was not taken.",
                  "Username or password is empty. "}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 0);
}

TEST_F(DevicePages, NameRulesAndCameraLimit) {
    // A name holding '/' and an empty name, each refused with its own message.
    const std::pair<const char*, const char*> names[] = {
        {"a/b", "The device name can't contain these characters: \\ / : * ? \" < > |"},
        {"", "The name of device is empty."},
    };
    for (const auto& [name, message] : names) {
        prompts.clear();
        DriveModal(
            kSheet, [] { devices::RunAddSheet(nullptr); },
            [&](QWidget* sheet) {
                QWidget* page = ShowPage(sheet, 2);
                Type(page, "name", QString::fromLatin1(name));
                Type(page, "primaryUrl", QStringLiteral("rtsp://10.0.0.5/main"));
                Click(sheet, QStringLiteral("OK"));
                Click(sheet, QStringLiteral("Cancel"));
            });
        ASSERT_EQ(prompts.size(), 1u) << name;
        EXPECT_EQ(prompts[0], message);
    }
    // 64 cameras inserted straight into the database; a 65th added through the sheet is refused.
    for (int i = 0; i < 64; ++i) {
        Exec(home.DbPath(),
             "INSERT INTO camera(ip, type, status) VALUES('10.0.1." + std::to_string(i) + "', '1', '1')");
    }
    prompts.clear();
    DriveModal(
        kSheet, [] { devices::RunAddSheet(nullptr); },
        [&](QWidget* sheet) {
            QWidget* page = ShowPage(sheet, 2);
            Type(page, "name", QStringLiteral("Extra"));
            Type(page, "primaryUrl", QStringLiteral("rtsp://10.0.0.5/main"));
            Click(sheet, QStringLiteral("OK"));
            Click(sheet, QStringLiteral("Cancel"));
        });
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "No more than 64 cameras.");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM camera"), 64);
}

TEST_F(DevicePages, EditingAMakerCameraKeepsUuidAndRefusesATakenName) {
    FakeOnvifDevice::Options o;
    o.productModel = "M2100";
    FakeOnvifDevice cam(o);
    AddIpCamera(0, "Stair", PortOf(cam), "s3cret");
    // Same address and port as "Stair": refused, with the port in the message.
    AddIpCamera(1, "Lift", PortOf(cam), "s3cret");  // the same address and port is refused
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "The IP has exist.(Port:" + std::to_string(PortOf(cam)) + ")");
    prompts.clear();
    int other = 0;
    {
        // A camera named "Taken" is added directly, so renaming "Stair" to it collides.
        CameraRecord rtsp{};
        std::strcpy(rtsp.type, "1");
        std::strcpy(rtsp.status, "1");
        DeviceRecord d{};
        std::strcpy(d.name, "Taken");
        ASSERT_EQ(DbAddCamera(&rtsp, &d, nullptr, nullptr, group), 0);
        other = rtsp.id;
    }
    int id = 0;
    // Finds the "Stair" camera by its address and port.
    ASSERT_EQ(DbFindCameraByIpPort("127.0.0.1", std::to_string(PortOf(cam)).c_str(), &id), 0);
    ProfileRecord before{};
    before.cameraid = id;
    ASSERT_EQ(DbGetLiveProfile(&before), 0);
    // The protocol is not "1" beforehand, so the check below can tell that the refused edit's
    // protocol change was not stored.
    ASSERT_STRNE(before.protocol, "1") << "the edit below changes the protocol";
    sink.received.clear();
    DriveModal(
        kSheet, [id] { devices::RunEditSheet(nullptr, id, false); },
        [&](QWidget* sheet) {
            Type(sheet, "name", QStringLiteral("Taken"));
            auto* tcp = sheet->findChild<QAbstractButton*>(QStringLiteral("tcp"));
            QTest::mouseClick(tcp, Qt::LeftButton);
            Click(sheet, QStringLiteral("OK"));
            EXPECT_TRUE(sheet->isVisible());
            // The refused name is put back and nothing of the edit is stored.
            EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("name"))->text(), QStringLiteral("Stair"));
            Click(sheet, QStringLiteral("Cancel"));
        });
    Deliver();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], "The Name has exist.");
    CameraRecord row{};
    ASSERT_EQ(DbGetCameraById(id, &row), 0);
    EXPECT_STREQ(row.uuid, "M2100");
    EXPECT_STREQ(row.comment, "255.255.255.0");
    ProfileRecord live{};
    live.cameraid = id;
    ASSERT_EQ(DbGetLiveProfile(&live), 0);
    EXPECT_STREQ(live.protocol, before.protocol);
    DeviceRecord dev{};
    DbGetDeviceByCameraId(id, &dev);
    EXPECT_STREQ(dev.name, "Stair");
    // A cancelled edit still tells the main window (it writes the "Modify" row).
    EXPECT_EQ(sink.Count(UWM_DEVICE_MODIFIED), 1);
    (void)other;
}

TEST_F(DevicePages, EditingTheGroupInsertsUpdatesOrDeletesTheGroupRow) {
    CameraRecord cam{};
    std::strcpy(cam.type, "1");
    std::strcpy(cam.status, "1");
    DeviceRecord d{};
    std::strcpy(d.name, "Loose");
    ProfileRecord p{};
    std::strcpy(p.rtspurl, "rtsp://10.0.0.1/a");
    // Group 0: the camera is added without a groupitem row.
    ASSERT_EQ(DbAddCamera(&cam, &d, &p, &p, 0), 0);  // no group row
    auto pick = [&](int index) {
        DriveModal(
            kSheet, [&] { devices::RunEditSheet(nullptr, cam.id, false); },
            [&](QWidget* sheet) {
                auto* combo = sheet->findChild<QComboBox*>(QStringLiteral("group"));
                combo->setFocus();
                // Arrow keys change the combo as a user does, stepping until currentIndex equals
                // index.
                while (combo->currentIndex() < index) {
                    QTest::keyClick(combo, Qt::Key_Down);
                }
                while (combo->currentIndex() > index) {
                    QTest::keyClick(combo, Qt::Key_Up);
                }
                Click(sheet, QStringLiteral("OK"));
            });
    };
    // Index 1 is "Yard", so a groupitem row for it is inserted.
    pick(1);
    int groupId = -1;
    EXPECT_EQ(DbGetCameraGroupId(cam.id, &groupId), 0);
    EXPECT_EQ(groupId, group);
    pick(0);  // the first group of the combo: the row goes
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM groupitem WHERE cameraid=" + std::to_string(cam.id)), 0);
    EXPECT_TRUE(prompts.empty()) << prompts.front();
}

}  // namespace
