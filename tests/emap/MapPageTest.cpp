// The Map page driven as a person uses it: real mouse drags from the tree onto the map and of
// icons, toolbar clicks, the lock menu by keys, device events, and a restart.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/controls/DragTreeCtrl.h"
#include "core/db/DbConnection.h"
#include "emap/CameraIconWnd.h"
#include "emap/CameraPopupDlg.h"
#include "emap/MapDlg.h"
#include "emap/MapPanelDlg.h"
#include "emap/MapPicture.h"
#include "emap/MapWnd.h"
#include "live/EngineLink.h"
#include "live/VideoWnd.h"
#include "tests/emap/MapPictures.h"
#include "tests/emap/MapTestSupport.h"
#include "tests/fixtures/Wait.h"
#include "users/log/LogWriter.h"

using ztx::fixtures::kDeadlineMs;

namespace {

using emaptest::AddCamera;
using emaptest::AddGroup;

// Mouse input through the window system, as a real mouse arrives: the window routes it (an
// implicit grab keeps a pressed button's moves and release with the widget that got the press).
QWindow* WindowOf(QWidget* w) {
    return w->window()->windowHandle();
}
QPoint InWindow(QWidget* w, QPoint p) {
    return w->mapTo(w->window(), p);
}
void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(WindowOf(w), b, {}, InWindow(w, p));
}
// delayMs: how long the hand rests before this move (the event's time stamp follows it).
void Move(QWidget* w, QPoint p, int delayMs = -1) {
    QTest::mouseMove(WindowOf(w), InWindow(w, p), delayMs);
}
void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(WindowOf(w), b, {}, InWindow(w, p));
}
void ClickAt(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(WindowOf(w), b, {}, InWindow(w, p));
}
void DoubleClick(QWidget* w, QPoint p) {
    QTest::mouseDClick(WindowOf(w), Qt::LeftButton, {}, InWindow(w, p));
}

class MapPage : public emaptest::MapFixture {
protected:
    void SetUp() override {
        MapFixture::SetUp();
        CMapWnd::SetAlarmHoldMs(5000);
    }
    void TearDown() override {
        page_.reset();
        MapFixture::TearDown();
    }
    // A 2000 x 1500 map picture as the map row.
    void StoreMap() {
        const std::string png = emaptest::MakePicture(2000, 1500, "png", "rgb24");
        ASSERT_FALSE(png.empty());
        MapRecord row{};
        std::strcpy(row.name, "Plant");
        std::strncpy(row.path, png.c_str(), sizeof row.path - 1);
        ASSERT_EQ(DbSaveMap(&row, 1), 0);
    }
    void MakePage() {
        page_ = std::make_unique<CMapDlg>();
        page_->resize(CMapDlg::kTreeWidth + 800, 620);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    }
    CMapWnd* Canvas() const { return page_->Panel()->Canvas(); }
    QWidget* ToolButton(unsigned cmd) const {
        QToolBar* bar = page_->Panel()->ToolBar();
        return bar->widgetForAction(page_->Panel()->Action(cmd));
    }
    void Click(unsigned cmd, int times = 1) {
        for (int i = 0; i < times; ++i) {
            ClickAt(ToolButton(cmd), ToolButton(cmd)->rect().center());
        }
    }
    // Press on the camera's tree row, move out of the tree and release over the canvas.
    void DragFromTree(int cameraId, QPoint canvasPoint) {
        QTreeWidgetItem* item = page_->FindCameraItem(cameraId);
        ASSERT_NE(item, nullptr);
        QWidget* vp = page_->Tree()->viewport();
        const QPoint start = page_->Tree()->visualItemRect(item).center();
        Press(vp, start);
        Move(vp, start + QPoint(30, 4), 100);  // held a moment, as a hand does
        Move(Canvas(), canvasPoint - QPoint(10, 10));
        Move(Canvas(), canvasPoint);
        Release(Canvas(), canvasPoint);
    }
    // A stored map and group "Hall" with "Door" dragged onto the map at (100, 100) and "Yard" not
    // on it; their camera ids.
    std::pair<int, int> DoorOnTheMapYardNot() {
        StoreMap();
        const int group = AddGroup("Hall");
        const int a = AddCamera("Door", "1", group);
        const int b = AddCamera("Yard", "1", group);
        MakePage();
        DragFromTree(a, QPoint(100, 100));
        return {a, b};
    }
    // Press on the icon, then move and release at canvas points: the pointer travels over the
    // canvas while the icon follows it.
    void DragIcon(CCameraIconWnd* icon, QPoint by) {
        const QPoint grab(60, 20);
        const QPoint start = icon->pos() + grab;
        Press(icon, grab);
        Move(Canvas(), start + by / 2);
        Move(Canvas(), start + by);
        Release(Canvas(), start + by);
    }
    MapCameraRecord StoredIcon(int cameraId) {
        MapCameraRecord* rows = nullptr;
        int n = 0;
        MapCameraRecord found{};
        if (DbGetMapCameras(&rows, &n) == 0) {
            for (int i = 0; i < n; ++i) {
                if (rows[i].cameraid == cameraId) {
                    found = rows[i];
                }
            }
            delete[] rows;
        }
        return found;
    }
    void Screenshot(const char* name, QWidget* what = nullptr) {
        // Under Xvfb (xvfb-run -a, QT_QPA_PLATFORM=xcb) with ZTX_SCREENSHOT_DIR set.
        if (const char* dir = std::getenv("ZTX_SCREENSHOT_DIR")) {
            QWidget* w = what != nullptr ? what : page_->window();
            w->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromUtf8(name));
        }
    }

    std::unique_ptr<CMapDlg> page_;
};

TEST_F(MapPage, RealMouseDragsACameraOntoTheMapMovesItAndOpensItsPreview) {
    StoreMap();
    const int group = AddGroup("Hall");
    const int cam = AddCamera("Door", "1", group);
    MakePage();
    ASSERT_TRUE(Canvas()->HasImage());

    DragFromTree(cam, QPoint(300, 200));
    CCameraIconWnd* icon = Canvas()->FindIcon(cam);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pos(), QPoint(300, 200));
    EXPECT_EQ(icon->Text(), QStringLiteral("Door"));
    EXPECT_FALSE(page_->Tree()->IsDragging());
    MapCameraRecord row = StoredIcon(cam);
    EXPECT_GT(row.id, 0);
    EXPECT_EQ(QPoint(row.xpos, row.ypos), QPoint(300, 200));  // zoom 1, no margin

    // Dropping the same camera again moves its one icon.
    DragFromTree(cam, QPoint(100, 80));
    EXPECT_EQ(Canvas()->Icons().size(), 1u);
    EXPECT_EQ(icon->pos(), QPoint(100, 80));

    DragIcon(icon, QPoint(120, 60));
    EXPECT_EQ(icon->pos(), QPoint(220, 140));
    row = StoredIcon(cam);
    EXPECT_EQ(QPoint(row.xpos, row.ypos), QPoint(220, 140));
    EXPECT_TRUE(icon->IsFocused());

    DoubleClick(icon, QPoint(60, 20));
    CCameraPopupDlg* popup = icon->Preview();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Door"));
    EXPECT_EQ(popup->CameraId(), cam);
    EXPECT_EQ(popup->VideoWnd()->Camera(), live::eng::GetIpCamera(cam));
    EXPECT_NE(popup->VideoWnd()->Camera(), nullptr);
    Screenshot("map-preview.png");
    Screenshot("map-preview-popup.png", popup);
    // A second double click keeps the one preview.
    DoubleClick(icon, QPoint(60, 20));
    EXPECT_EQ(icon->Preview(), popup);
    // A double click in the preview toggles its size.
    DoubleClick(popup->VideoWnd(), QPoint(10, 10));
    EXPECT_TRUE(popup->IsLarge());

    // Leaving the page closes the preview and lets go of the camera.
    QPointer<CCameraPopupDlg> watch(popup);
    page_->hide();
    EXPECT_EQ(icon->Preview(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, kDeadlineMs));
}

TEST_F(MapPage, DropOutsideTheCanvasAndPreviewOfADisabledCameraDoNothing) {
    StoreMap();
    const int group = AddGroup("Hall");
    const int off = AddCamera("Gate", "0", group);
    MakePage();
    // Released over the tree itself.
    QTreeWidgetItem* item = page_->FindCameraItem(off);
    QWidget* vp = page_->Tree()->viewport();
    const QPoint start = page_->Tree()->visualItemRect(item).center();
    Press(vp, start);
    Move(vp, start + QPoint(40, 0), 100);
    Release(vp, start + QPoint(40, 0));
    EXPECT_TRUE(Canvas()->Icons().empty());

    DragFromTree(off, QPoint(50, 50));
    CCameraIconWnd* icon = Canvas()->FindIcon(off);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetState(), CCameraIconWnd::State::Disabled);
    DoubleClick(icon, QPoint(60, 20));
    EXPECT_EQ(icon->Preview(), nullptr);
    EXPECT_TRUE(Prompted("The device is disabled."));
}

TEST_F(MapPage, ZoomStepsStopAndARestartRestoresZoomMarginsAndIcons) {
    StoreMap();
    const int group = AddGroup("Hall");
    const int cam = AddCamera("Door", "1", group);
    MakePage();
    DragFromTree(cam, QPoint(400, 300));

    // Each zoom button does what its tip says: "Zoom In" enlarges the picture.
    EXPECT_EQ(ToolButton(CMapPanelDlg::ID_MAP_ZOOMIN)->toolTip(), "Zoom In");
    EXPECT_EQ(ToolButton(CMapPanelDlg::ID_MAP_ZOOMOUT)->toolTip(), "Zoom Out");
    Click(CMapPanelDlg::ID_MAP_ZOOMIN, 12);
    EXPECT_NEAR(Canvas()->Zoom(), std::pow(1.25, 7), 1e-9);
    Click(CMapPanelDlg::ID_MAP_RESET);
    EXPECT_DOUBLE_EQ(Canvas()->Zoom(), 1.0);
    Click(CMapPanelDlg::ID_MAP_ZOOMOUT, 12);
    EXPECT_NEAR(Canvas()->Zoom(), std::pow(0.8, 10), 1e-9);
    Click(CMapPanelDlg::ID_MAP_RESET);

    Click(CMapPanelDlg::ID_MAP_ZOOMIN, 2);
    // Pan with the mouse on an empty spot of the map.
    Press(Canvas(), QPoint(200, 500));
    Move(Canvas(), QPoint(150, 470));
    Move(Canvas(), QPoint(100, 450));
    Release(Canvas(), QPoint(100, 450));
    const double zoom = Canvas()->Zoom();
    const QPointF margin = Canvas()->Margin();
    EXPECT_EQ(margin, QPointF(-100, -50));
    CCameraIconWnd* icon = Canvas()->FindIcon(cam);
    const QPointF picture = icon->m_ptPicture;
    EXPECT_EQ(picture, QPointF(400, 300));
    const QPoint onCanvas = icon->pos();
    EXPECT_EQ(onCanvas, QPoint(int(400 * zoom - 100), int(std::lround(300 * zoom - 50))));
    Screenshot("map-zoomed.png");

    page_.reset();
    MakePage();
    EXPECT_DOUBLE_EQ(Canvas()->Zoom(), zoom);
    EXPECT_EQ(Canvas()->Margin(), margin);
    icon = Canvas()->FindIcon(cam);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->m_ptPicture, picture);
    EXPECT_EQ(icon->pos(), onCanvas);

    // Zooming back to 1 puts the icon where it was dropped.
    Click(CMapPanelDlg::ID_MAP_RESET);
    EXPECT_EQ(icon->pos(), QPoint(400, 300) + Canvas()->Margin().toPoint());
}

TEST_F(MapPage, IconsFollowOfflineAlarmRenameAndRemoval) {
    const auto [a, b] = DoorOnTheMapYardNot();
    DragFromTree(b, QPoint(300, 100));
    CCameraIconWnd* icon = Canvas()->FindIcon(a);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetState(), CCameraIconWnd::State::Online);

    DbSetCameraStatus(a, 2);
    page_->UpdateCameraItem(4, a);
    EXPECT_EQ(icon->GetState(), CCameraIconWnd::State::Offline);
    EXPECT_EQ(page_->FindCameraItem(a)->data(0, CMapDlg::kItemStatusRole).toString(), QStringLiteral("2"));

    CMapWnd::SetAlarmHoldMs(100);
    page_->OnCameraAlarm(a);
    EXPECT_EQ(icon->GetState(), CCameraIconWnd::State::Alarm);
    Screenshot("map-alarm.png");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return icon->GetState() == CCameraIconWnd::State::Offline; }, kDeadlineMs));

    DbSetCameraStatus(a, 1);
    page_->UpdateCameraItem(4, a);
    EXPECT_EQ(icon->GetState(), CCameraIconWnd::State::Online);

    // Motion the engine reports for a camera that no view consumes shows on its icon too.
    CIpCamera* engineCam = live::eng::AddIpCamera(a, "Door", "127.0.0.1", false);
    ASSERT_NE(engineCam, nullptr);
    engineCam->m_nMotionCount = 1;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return icon->GetState() == CCameraIconWnd::State::Alarm; }, kDeadlineMs));
    engineCam->m_nMotionCount = 0;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return icon->GetState() == CCameraIconWnd::State::Online; }, kDeadlineMs));
    EXPECT_EQ(Canvas()->FindIcon(b)->GetState(), CCameraIconWnd::State::Online);

    DeviceRecord device{};
    device.cameraid = a;
    std::strcpy(device.name, "Front door");
    DbUpdateDevice(&device);
    page_->UpdateCameraItem(2, a);
    EXPECT_EQ(icon->Text(), QStringLiteral("Front door"));
    EXPECT_EQ(page_->FindCameraItem(a)->text(0), QStringLiteral("Front door"));
    EXPECT_STREQ(StoredIcon(a).name, "Front door");

    page_->UpdateCameraItem(1, b);
    EXPECT_EQ(Canvas()->FindIcon(b), nullptr);
    EXPECT_EQ(page_->FindCameraItem(b), nullptr);
    EXPECT_EQ(StoredIcon(b).id, 0);
}

TEST_F(MapPage, TheLockRefusesEdits) {
    const auto [a, b] = DoorOnTheMapYardNot();
    CCameraIconWnd* icon = Canvas()->FindIcon(a);
    ASSERT_NE(icon, nullptr);

    // Lock through the canvas menu, chosen by keys.
    QTimer::singleShot(0, [] {
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    ClickAt(Canvas(), QPoint(600, 400), Qt::RightButton);
    ASSERT_TRUE(emap::IsMapLocked());

    DragIcon(icon, QPoint(100, 100));
    EXPECT_EQ(icon->pos(), QPoint(100, 100));
    prompts_.clear();
    DragFromTree(b, QPoint(300, 300));
    EXPECT_EQ(Canvas()->FindIcon(b), nullptr);
    EXPECT_TRUE(Prompted("The map is locked!"));
    for (unsigned cmd :
         {CMapPanelDlg::ID_MAP_DELETEHOT, CMapPanelDlg::ID_MAP_MODIFY, CMapPanelDlg::ID_MAP_DELETE}) {
        prompts_.clear();
        Click(cmd);
        EXPECT_EQ(prompts_, std::vector<std::string>{"The map is locked!"}) << cmd;
    }
    EXPECT_NE(Canvas()->FindIcon(a), nullptr);
    EXPECT_TRUE(Canvas()->HasImage());
}

TEST_F(MapPage, AViewerCannotEditTheMap) {
    const auto [a, b] = DoorOnTheMapYardNot();
    CCameraIconWnd* icon = Canvas()->FindIcon(a);
    ASSERT_NE(icon, nullptr);

    g_bAdministrator = 0;
    DragIcon(icon, QPoint(100, 100));
    EXPECT_EQ(icon->pos(), QPoint(100, 100));
    prompts_.clear();
    DragFromTree(b, QPoint(300, 300));
    EXPECT_EQ(Canvas()->FindIcon(b), nullptr);
    for (unsigned cmd :
         {CMapPanelDlg::ID_MAP_DELETEHOT, CMapPanelDlg::ID_MAP_MODIFY, CMapPanelDlg::ID_MAP_DELETE}) {
        Click(cmd);
    }
    EXPECT_EQ(prompts_, std::vector<std::string>(4, "Insufficient User Permissions."));
    EXPECT_NE(Canvas()->FindIcon(a), nullptr);
    EXPECT_TRUE(Canvas()->HasImage());
    // Zoom and pan are not edits.
    Click(CMapPanelDlg::ID_MAP_ZOOMIN);
    EXPECT_DOUBLE_EQ(Canvas()->Zoom(), 1.25);
}

TEST_F(MapPage, DeleteHotAndDeleteMap) {
    StoreMap();
    const int group = AddGroup("Hall");
    const int a = AddCamera("Door", "1", group);
    MakePage();
    DragFromTree(a, QPoint(100, 100));
    Canvas()->FocusIcon(nullptr);
    Click(CMapPanelDlg::ID_MAP_DELETEHOT);
    EXPECT_TRUE(Prompted("Please select a hot."));

    CCameraIconWnd* icon = Canvas()->FindIcon(a);
    ClickAt(icon, QPoint(60, 20));
    answer_ = 0;
    Click(CMapPanelDlg::ID_MAP_DELETEHOT);
    EXPECT_NE(Canvas()->FindIcon(a), nullptr);
    const int before = CountLogs(kLogTypeEvent);
    answer_ = 1;
    Click(CMapPanelDlg::ID_MAP_DELETEHOT);
    EXPECT_TRUE(Prompted("Are you sure to delete the hot?"));
    EXPECT_EQ(Canvas()->FindIcon(a), nullptr);
    EXPECT_EQ(StoredIcon(a).id, 0);
    EXPECT_EQ(CountLogs(kLogTypeEvent), before + 1);

    // A map whose deletion the database refuses stays whole, and that is said.
    const int b = AddCamera("Yard", "1", group);
    page_->UpdateCameraItem(0, b);
    DragFromTree(a, QPoint(150, 150));
    DragFromTree(b, QPoint(300, 200));
    ASSERT_EQ(DbWrite("CREATE TRIGGER refuse BEFORE DELETE ON map BEGIN SELECT RAISE(FAIL, 'refused'); END"),
              0);
    prompts_.clear();
    Click(CMapPanelDlg::ID_MAP_DELETE);
    EXPECT_EQ(prompts_,
              (std::vector<std::string>{"Are you sure to delete the map?", "The map could not be stored."}));
    EXPECT_TRUE(Canvas()->HasImage());
    EXPECT_EQ(Canvas()->Icons().size(), 2u);
    EXPECT_GT(StoredIcon(b).id, 0);
    ASSERT_EQ(DbWrite("DROP TRIGGER refuse"), 0);

    // Deleting the map takes its icons with it, on the canvas, in the database and at the next
    // start; the program's copy of the picture goes, the user's own file stays.
    MapRecord row{};
    ASSERT_EQ(DbGetMap(&row), 0);
    const QString copy = emap::MapImageFolder() + QStringLiteral("/Plant.bmp");
    ASSERT_TRUE(QDir().mkpath(emap::MapImageFolder()));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(row.path), copy));
    std::strncpy(row.bkpath, copy.toUtf8().constData(), sizeof row.bkpath - 1);
    ASSERT_EQ(DbSaveMap(&row, 0), 0);
    Click(CMapPanelDlg::ID_MAP_DELETE);
    EXPECT_FALSE(Canvas()->HasImage());
    EXPECT_EQ(DbGetMap(&row), 1);
    EXPECT_TRUE(Canvas()->Icons().empty());
    EXPECT_EQ(StoredIcon(a).id, 0);
    EXPECT_EQ(StoredIcon(b).id, 0);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(row.path)));
    page_.reset();
    MakePage();
    EXPECT_TRUE(Canvas()->Icons().empty());
    prompts_.clear();
    Click(CMapPanelDlg::ID_MAP_DELETE);
    EXPECT_TRUE(Prompted("No Maps."));
}

TEST_F(MapPage, TreeShowsOrphansUnderTheFirstEmptyGroupAndStartsOnline) {
    const int empty = AddGroup("Empty");
    const int full = AddGroup("Full");
    const int orphan = AddCamera("Loose", "1", 0);
    const int offline = AddCamera("Was offline", "2", full);
    MakePage();
    QTreeWidgetItem* item = page_->FindCameraItem(orphan);
    ASSERT_NE(item, nullptr);
    // The schema's own "Default Group" is the first group without cameras.
    EXPECT_EQ(item->parent(), page_->Tree()->topLevelItem(0));
    EXPECT_NE(item->parent(), page_->FindGroupItem(empty));
    int itemId = 0;
    EXPECT_EQ(DbFindGroupItemByCamera(orphan, &itemId), 0);
    CameraRecord row{};
    DbGetCameraById(offline, &row);
    EXPECT_STREQ(row.status, "1");
    EXPECT_EQ(page_->FindCameraItem(offline)->data(0, CMapDlg::kItemStatusRole).toString(),
              QStringLiteral("1"));

    // The tree menu: a group offers Device Settings and Search Device only, a camera also
    // Device Information and Browsing Web (greyed for an RTSP camera).
    using Entries = std::vector<std::pair<std::string, bool>>;
    auto menuOn = [&](QTreeWidgetItem* at) {
        Entries seen;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) {
                if (!a->isSeparator()) {
                    seen.emplace_back(a->text().toStdString(), a->isEnabled());
                }
            }
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        QWidget* vp = page_->Tree()->viewport();
        ClickAt(vp, page_->Tree()->visualItemRect(at).center(), Qt::RightButton);
        return seen;
    };
    EXPECT_EQ(menuOn(page_->FindGroupItem(full)),
              (Entries{{"&Device Settings", true}, {"&Search Device", true}}));
    EXPECT_EQ(menuOn(page_->FindCameraItem(offline)), (Entries{{"&Device Settings", true},
                                                               {"&Search Device", true},
                                                               {"&Device Information", true},
                                                               {"&Browsing Web", false}}));
}

}  // namespace
