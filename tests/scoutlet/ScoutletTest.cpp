#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "core/controls/ReportListCtrl.h"
#include "platform/discovery/DiscoveryResponder.h"
#include "scoutlet/DeviceRows.h"
#include "scoutlet/ScoutletDlg.h"
#include "tests/fixtures/Wait.h"

using ztx::fixtures::kDeadlineMs;

namespace {

using discovery_test::Match;
using discovery_test::Responder;

// argc and argv are static because QApplication keeps referring to them for as long as it lives.
// The application is created once per process and shared by every test after that.
void EnsureApp() {
    static int argc = 1;
    static char name[] = "scoutlet_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        new QApplication(argc, argv);
    }
}

// The record is value-initialised, and strncpy copies at most size-1 bytes, so the last byte of
// each text field stays zero even when the input is too long. The port is always 80.
OvDeviceList Rec(const char* address, const char* model = "", const char* name = "") {
    OvDeviceList r{};
    std::strncpy(r.address, address, sizeof r.address - 1);
    std::strncpy(r.model, model, sizeof r.model - 1);
    std::strncpy(r.text3, name, sizeof r.text3 - 1);
    r.port = 80;
    return r;
}

// Builds one probe answer: the service address URL comes from address and port, and the scopes
// carry MAC and name. The hardware scope is added only for a non-empty model, which leaves the
// dialog to fall back to the name.
std::string Device(const std::string& address, int port, const std::string& mac, const std::string& model,
                   const std::string& name, const std::string& endpoint) {
    std::string scopes = "onvif://www.onvif.org/MAC/" + mac + " onvif://www.onvif.org/name/" + name;
    if (!model.empty()) {
        scopes += " onvif://www.onvif.org/hardware/" + model;
    }
    return Match("http://" + address + ":" + std::to_string(port) + "/onvif/device_service", scopes,
                 endpoint);
}

// Reads one column in the current display order, so after a header click it shows the sorted
// order.
std::vector<QString> Column(const CReportListCtrl* list, int column) {
    std::vector<QString> out;
    for (int i = 0; i < list->GetItemCount(); ++i) {
        out.push_back(list->GetItemText(i, column));
    }
    return out;
}

TEST(ScoutletRows, DuplicateAddressesAndModelFallback) {
    std::vector<OvDeviceList> recs = {Rec("10.0.0.5", "M1"), Rec("10.0.0.5", "M2"),
                                      Rec("10.0.0.6", "", "Yard"), Rec("10.0.0.5", "M3"), Rec("10.0.0.6")};
    scoutlet::BlankDuplicateDevices(recs);
    const auto rows = scoutlet::BuildDeviceRows(recs);
    // The second 10.0.0.5 and the second 10.0.0.6 go; the third 10.0.0.5 stays.
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("1", rows[0].index);
    EXPECT_EQ("M1", rows[0].model);
    EXPECT_EQ("2", rows[1].index);
    EXPECT_EQ("Yard", rows[1].model);  // no model: the device name
    EXPECT_EQ("3", rows[2].index);
    EXPECT_EQ("M3", rows[2].model);
    // record is the position in the input list, not in the rows, so the kept M3 row still points
    // at recs[3] after the blanked recs[1] is skipped.
    EXPECT_EQ(3u, rows[2].record);
}

TEST(ScoutletRows, WebPageOnlyForDottedAddresses) {
    // Only four decimal octets of 0 to 255, with no leading zero and nothing before or after them,
    // give a URL. Everything else gives an empty one, and a null address gives an invalid one.
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.9", "http://192.168.1.9"},
        {"0.0.0.0", "http://0.0.0.0"},
        {"255.255.255.255", "http://255.255.255.255"},
        {"256.1.1.1", ""},
        {"1.2.3", ""},
        {"1.2.3.4.5", ""},
        {"01.2.3.4", ""},
        {"1.2.3.4/evil", ""},
        {"1.2.3.4@evil.example", ""},
        {"evil.example", ""},
        {"javascript:alert(1)", ""},
        {"1.2.3.", ""},
        {"", ""},
    };
    for (const auto& [address, url] : cases) {
        EXPECT_EQ(QString::fromLatin1(url), scoutlet::DeviceWebUrl(address).toString()) << address;
    }
    EXPECT_FALSE(scoutlet::DeviceWebUrl(nullptr).isValid());
}

class ScoutletWindow : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        dlg = std::make_unique<CScoutletDlg>();
        dlg->SetProbeTarget("127.0.0.1", responder.Port());
        dlg->SetSearchTime(1, 1);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        // The opener is static on the class, so TearDown must reset it. Returning true reports the
        // page as opened.
        CScoutletDlg::SetUrlOpener([this](const QUrl& u) {
            opened.push_back(u.toString());
            return true;
        });
    }
    void TearDown() override {
        // The dialog is destroyed first, so nothing can call the collector after it is cleared.
        dlg.reset();
        CScoutletDlg::SetUrlOpener(nullptr);
    }

    // A click starts the search, which runs asynchronously. The button stays disabled until
    // IsSearching turns false, and the wait gives up after kDeadlineMs.
    void Search() {
        QTest::mouseClick(dlg->SearchButton(), Qt::LeftButton);
        ASSERT_TRUE(dlg->IsSearching());
        ASSERT_FALSE(dlg->SearchButton()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dlg->IsSearching(); }, kDeadlineMs));
        ASSERT_TRUE(dlg->SearchButton()->isEnabled());
    }
    // Clicks the middle of a header section in viewport coordinates. A first click sorts by that
    // column, and a second click on the same column reverses the order.
    void ClickHeader(int column) {
        QHeaderView* h = dlg->DeviceList()->header();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    Responder responder{{}};
    std::unique_ptr<CScoutletDlg> dlg;
    std::vector<QString> opened;
};

TEST_F(ScoutletWindow, SearchListsEachAddressOnceAndSortsByEveryColumn) {
    std::vector<std::string> devices;
    // Eleven devices 192.168.1.1 .. .11 in a scrambled order; .10 answers three times with
    // different identities, the second of which must go.
    const int order[] = {10, 9, 2, 11, 1, 3, 4, 5, 6, 7, 8};
    // Ports run 8000 + (11 - n), so .10 gets 8001 and .11 gets 8000. Device .3 has no model and a
    // percent-encoded name, so its model cell should read the decoded "Café". Every other device
    // gets model M(100 - n), which makes .10 show M90.
    for (int i = 0; i < 11; ++i) {
        const int n = order[i];
        const std::string ip = "192.168.1." + std::to_string(n);
        const std::string mac = "00:00:00:00:00:" + std::string(n < 10 ? "0" : "") + std::to_string(n);
        devices.push_back(Device(ip, 8000 + (11 - n), mac, n == 3 ? "" : "M" + std::to_string(100 - n),
                                 n == 3 ? "Caf%C3%A9" : "cam", "urn:uuid:" + std::to_string(n)));
        // The Dup answer comes straight after the first .10 and is that address's second answer,
        // so it is dropped. Third is pushed last as the third answer and is kept. That gives 11 +
        // 1 = 12 rows.
        if (n == 10) {
            devices.push_back(Device(ip, 81, "aa:aa:aa:aa:aa:aa", "Dup", "dup", "urn:uuid:dup"));
        }
    }
    devices.push_back(Device("192.168.1.10", 82, "bb:bb:bb:bb:bb:bb", "Third", "third", "urn:uuid:third"));
    responder.SetMatches(devices);
    Search();
    CReportListCtrl* list = dlg->DeviceList();
    ASSERT_EQ(12, list->GetItemCount());
    EXPECT_EQ("1", list->GetItemText(0, 0));
    EXPECT_EQ("192.168.1.10", list->GetItemText(0, 1));
    EXPECT_EQ("8001", list->GetItemText(0, 2));
    EXPECT_EQ("M90", list->GetItemText(0, 4));
    EXPECT_EQ("192.168.1.9", list->GetItemText(1, 1));
    const auto models = Column(list, 4);
    EXPECT_EQ(0, std::count(models.begin(), models.end(), "Dup"));
    EXPECT_EQ(1, std::count(models.begin(), models.end(), "Third"));  // the third equal address stays
    EXPECT_EQ(1, std::count(models.begin(), models.end(), QString::fromUtf8("Café")));

    // Addresses are compared octet by octet, not as text, so .9 comes before .10 and .11 comes
    // last.
    ClickHeader(1);  // by address octets: .9 before .10
    auto addresses = Column(list, 1);
    EXPECT_EQ("192.168.1.1", addresses.front());
    EXPECT_EQ("192.168.1.11", addresses.back());
    EXPECT_LT(std::find(addresses.begin(), addresses.end(), "192.168.1.9"),
              std::find(addresses.begin(), addresses.end(), "192.168.1.10"));
    ClickHeader(1);  // a second click turns the order round
    EXPECT_EQ("192.168.1.11", list->GetItemText(0, 1));

    // Row numbers travel with their rows through the address sorts. A numeric sort on column 0
    // brings back 1 to 12 in order.
    ClickHeader(0);  // numbers: 2 before 10
    const auto indexes = Column(list, 0);
    std::vector<QString> expected;
    for (int i = 1; i <= 12; ++i) {
        expected.push_back(QString::number(i));
    }
    EXPECT_EQ(expected, indexes);

    // Text columns compare without regard to case. Each column is clicked twice to check both
    // directions.
    for (int column : {2, 3, 4}) {  // text columns
        ClickHeader(column);
        auto texts = Column(list, column);
        EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
            return a.toUpper() < b.toUpper();
        })) << column;
        ClickHeader(column);
        texts = Column(list, column);
        EXPECT_TRUE(std::is_sorted(texts.rbegin(), texts.rend(), [](const QString& a, const QString& b) {
            return a.toUpper() < b.toUpper();
        })) << column;
    }
    // Column 2 was last sorted descending, but columns 3 and 4 were clicked after it, so this
    // click sorts it ascending again. As text, "8010" comes before "82" because '0' < '2'.
    ClickHeader(2);  // ports sort as text
    EXPECT_EQ("8000", Column(list, 2).front());
    EXPECT_EQ("82", Column(list, 2).back());
}

TEST_F(ScoutletWindow, SecondSearchReplacesRowsAndDoubleClickOpensValidatedPage) {
    responder.SetMatches({Device("10.1.1.1", 80, "00:00:00:00:00:01", "A", "a", "urn:uuid:a"),
                          Device("10.1.1.2", 80, "00:00:00:00:00:02", "B", "b", "urn:uuid:b"),
                          Device("10.1.1.3", 80, "00:00:00:00:00:03", "C", "c", "urn:uuid:c")});
    Search();
    CReportListCtrl* list = dlg->DeviceList();
    ASSERT_EQ(3, list->GetItemCount());
    ClickHeader(1);
    ClickHeader(1);  // descending: 10.1.1.3 first, row numbers follow their rows
    EXPECT_EQ("3", list->GetItemText(0, 0));

    responder.SetMatches({Device("10.2.2.2", 80, "00:00:00:00:00:09", "Z", "z", "urn:uuid:z")});
    // The new search clears the old rows, and numbering starts again at 1.
    Search();
    ASSERT_EQ(1, list->GetItemCount());
    EXPECT_EQ("1", list->GetItemText(0, 0));
    EXPECT_EQ("10.2.2.2", list->GetItemText(0, 1));

    QWidget* vp = list->viewport();
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    // A person pauses after the Search click; without it the first press would end a double
    // click that began on the button.
    const int pause = QApplication::doubleClickInterval() + 100;
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 20, row.center().y()), pause);
    EXPECT_TRUE(opened.empty());  // a single click only selects
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 20, row.center().y()), pause);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ("http://10.2.2.2", opened[0]);
    // Forty pixels below the only row hits no item, so the double click opens nothing.
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 20, row.bottom() + 40), pause);
    EXPECT_EQ(1u, opened.size());  // below the last row: nothing

    // An empty answer still replaces the list, leaving it with no rows.
    responder.SetMatches({});
    Search();
    EXPECT_EQ(0, list->GetItemCount());
}

// The window with a filled list, drawn by a real X server and saved for a person to look at.
TEST(ScoutletScreen, FilledWindow) {
    // Runs only when the environment asks for a display. The platform check ensures the grab comes
    // from a real window system and not from offscreen rendering.
    if (!qEnvironmentVariableIsSet("ZTX_REQUIRE_DISPLAY")) {
        GTEST_SKIP() << "runs under xvfb-run (scoutlet_screenshot_xvfb)";
    }
    EnsureApp();
    ASSERT_NE(QGuiApplication::platformName(), "offscreen");
    Responder responder({Device("192.168.1.64", 80, "00:11:22:33:44:55", "M2100", "Front", "urn:uuid:1"),
                         Device("192.168.1.9", 8080, "00:11:22:33:44:56", "", "Hof%20S%C3%BCd", "urn:uuid:2"),
                         Device("192.168.1.10", 80, "00:11:22:33:44:57", "PTZ-30X", "Yard", "urn:uuid:3")});
    CScoutletDlg dlg;
    dlg.SetProbeTarget("127.0.0.1", responder.Port());
    dlg.SetSearchTime(1, 1);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsSearching(); }, kDeadlineMs));
    ASSERT_EQ(3, dlg.DeviceList()->GetItemCount());
    QHeaderView* h = dlg.DeviceList()->header();
    // Sorts by address before the grab. The short wait lets the header and the rows repaint first.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(h->sectionViewportPosition(1) + 20, h->height() / 2));
    QTest::qWait(100);
    const QImage shot = dlg.grab().toImage();
    // The screenshot goes to ZTX_SCREENSHOT_DIR if it is set, otherwise to the system temp
    // directory.
    const QString path = qEnvironmentVariable("ZTX_SCREENSHOT_DIR", QDir::tempPath()) + "/scoutlet.png";
    ASSERT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    EXPECT_GT(shot.width(), 400);
}

}  // namespace
