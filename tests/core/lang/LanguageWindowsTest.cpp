// The shipped English and German files against the dialogs, pages and pop-up menus of devices,
// settings, maps, playback, the carousel and the log manager, as the program builds them: every
// caption with a key is in both files (English the built-in text), each window shows the German
// texts once German is selected, and none of them is cut by its control.
#include <gtest/gtest.h>

#include <QImage>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

#include "Viewcore.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/controls/ReportListCtrl.h"
#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "core/services/Globals.h"
#include "core/services/MemoryServices.h"
#include "devices/DeviceDlg.h"
#include "devices/DeviceGlobals.h"
#include "devices/IpCameraPages.h"
#include "devices/NewGroupDlg.h"
#include "devices/SearchDeviceDlg.h"
#include "devices/StreamPages.h"
#include "emap/CameraIconWnd.h"
#include "emap/EditMapDlg.h"
#include "emap/MapDlg.h"
#include "emap/MapLock.h"
#include "emap/MapPanelDlg.h"
#include "emap/MapWnd.h"
#include "live/tour/PollingDlg.h"
#include "logmanager/LogManagerDlg.h"
#include "playback/PlayDlg.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "settings/motion/MotionDlg.h"
#include "settings/schedule/AlarmSetDlg.h"
#include "settings/schedule/CopyScheduleDlg.h"
#include "settings/schedule/RecordSetDlg.h"
#include "settings/schedule/ScheduleListCtrl.h"
#include "settings/schedule/TemplateDlg.h"
#include "settings/storage/StorageSetDlg.h"
#include "shell/DbServices.h"
#include "tests/core/lang/LangCheck.h"
#include "tests/fixtures/TestCameraRows.h"
#include "tests/support/TestApp.h"

namespace {

using namespace langcheck;

// A window as the program opens it, under the language file section that translates it; more
// adds what else it shows by a key (tool-tips, list texts, its pop-up menus).
struct WindowCase {
    QString section;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(Entries&, QWidget*)> more;
};

WindowCase Case(const char* section, std::function<std::unique_ptr<QWidget>()> make,
                std::function<void(Entries&, QWidget*)> more = {}) {
    return {QString::fromLatin1(section), std::move(make), std::move(more)};
}

template <class T>
std::unique_ptr<QWidget> Own(T* w) {
    return std::unique_ptr<QWidget>(w);
}

// The texts of each window with no language chosen are the code's own; the files must hold
// them. Then, in German, each window made again shows the file's texts, whole.
void CheckWindows(const std::vector<WindowCase>& cases) {
    Entries english;
    for (const WindowCase& c : cases) {
        std::unique_ptr<QWidget> w = c.make();
        AddWindow(english, w.get(), c.section);
        if (c.more)
            c.more(english, w.get());
        CheckFits(w.get(), "English " + c.section);
    }
    CheckFiles(english, false);
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    for (const WindowCase& c : cases) {
        std::unique_ptr<QWidget> w = c.make();
        Entries german;
        AddWindow(german, w.get(), c.section);
        if (c.more)
            c.more(german, w.get());
        CheckApplied(german);
        CheckFits(w.get(), "German " + c.section);
    }
}

QPoint RowPoint(QTreeWidget* tree, QTreeWidgetItem* item) {
    return tree->visualItemRect(item).center();
}

QTreeWidgetItem* FindRow(QTreeWidget* list, const QString& text) {
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        for (int c = 0; c < list->columnCount(); ++c) {
            if (list->topLevelItem(r)->text(c) == text)
                return list->topLevelItem(r);
        }
    }
    return nullptr;
}

class LanguageWindows : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp("app_lang_files_test");
        InstallLanguageFiles(home_);
        SetServices(std::make_unique<CDbServices>());
        UseLanguageFilesForPrompts();
        SetPromptHook([](const QString&, bool) { return 1; });
        g_bLoggedIn = 1;
        g_bAdministrator = 1;
        g_bD3DOutput = 0;  // no GL surface offscreen
        emap::SetMapLocked(false);
        CIpCameraManager::GetInstance();
        ASSERT_EQ(DbInsertGroup("Yard", &group_), 0);
        ASSERT_EQ(ztx::test::InsertTestCamera({.name = "Gate", .group = group_}, &camera_), 0);
    }
    void TearDown() override {
        CIpCameraManager::DeleteInstance();
        SetPromptHook({});
        SetPromptTextSource({});
        SetServices(std::make_unique<CMemoryServices>());
        g_bLoggedIn = 0;
        g_bAdministrator = 0;
    }

    TempProgramDir home_{true, "ztx-lang"};
    int group_ = 0;
    int camera_ = 0;
};

TEST_F(LanguageWindows, DeviceManagerSheetPagesSearchAndGroups) {
    devices::CSearchDeviceDlg::SetProbeTarget("127.0.0.1", 9);  // no multicast search from a test
    auto page = [](devices::CDevicePage* p) {
        g_bAddDevice = 1;
        p->OnInitDialog();
        return Own(p);
    };
    CheckWindows({
        Case(
            "DEVICEDLG", [] { return std::make_unique<devices::CDeviceDlg>(); },
            [](Entries& out, QWidget* w) {
                auto* dlg = static_cast<devices::CDeviceDlg*>(w);
                dlg->resize(900, 520);
                dlg->show();
                AddToolTips(out, dlg->ToolBar());
                CReportListCtrl* groups = dlg->GroupList();
                QTreeWidgetItem* yard = FindRow(groups, "Yard");
                ASSERT_NE(yard, nullptr);
                QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, RowPoint(groups, yard));
                CReportListCtrl* devices = dlg->DeviceList();
                ASSERT_GT(devices->topLevelItemCount(), 0);
                Append(out, Popup("DEVICEPOPMENU", [devices] {
                           RightClick(devices->viewport(), RowPoint(devices, devices->topLevelItem(0)));
                       }));
                Append(out, Popup("CAMERAGROUP", [groups] { RightClick(groups->viewport(), QPoint(5, 5)); }));
            }),
        Case("ONVIFPAGE", [&] { return page(new devices::COvPage); }),
        Case("ONVIFPAGE", [&] { return page(new devices::COnvifPage); }),
        Case("RTSPPAGE", [&] { return page(new devices::CRTSPPage); }),
        Case("P2PPAGE", [&] { return page(new devices::CP2PPage); }),
        Case("SEARCHDEVICEDLG", [] { return std::make_unique<devices::CSearchDeviceDlg>(); }),
        Case("NEWGROUP", [] { return std::make_unique<devices::CNewGroupDlg>(); }),
    });
    devices::CSearchDeviceDlg::SetProbeTarget("", 0);
}

TEST_F(LanguageWindows, StorageScheduleTemplateCopyAndMotion) {
    // The days of the schedule list are texts 900012 and on, one per row.
    auto days = [](Entries& out, QWidget* w) {
        CScheduleListCtrl* list = static_cast<CScheduleSetDlg*>(w)->List();
        ASSERT_EQ(list->rowCount(), 7);
        for (int r = 0; r < list->rowCount(); ++r)
            out.push_back({"PROMPT", QString::number(900012 + r), list->item(r, 0)->text()});
    };
    const int camera = camera_;
    CheckWindows({
        Case("STORAGESETDLG", [] { return std::make_unique<CStorageSetDlg>(); }),
        Case(
            "ALARMSETDLG", [] { return std::make_unique<CAlarmSetDlg>(); }, days),
        Case(
            "RECORDSETDLG", [] { return std::make_unique<CRecordSetDlg>(); },
            [&](Entries& out, QWidget* w) {
                days(out, w);
                QTreeWidget* tree = static_cast<CScheduleSetDlg*>(w)->Tree();
                w->show();
                QTreeWidgetItem* item = tree->topLevelItem(0);
                ASSERT_NE(item, nullptr);
                if (item->childCount() > 0)
                    item = item->child(0);
                Append(out,
                       Popup("SCHEDULEMENU", [&] { RightClick(tree->viewport(), RowPoint(tree, item)); }));
            }),
        Case("TEMPLATEDLG", [] { return std::make_unique<CTemplateDlg>(kTemplateRecord); }),
        Case("TEMPLATEDLG", [] { return std::make_unique<CTemplateDlg>(kTemplateAlarm); }),
        Case("COPYSCHEDULEDLG", [camera] { return std::make_unique<CCopyScheduleDlg>(1, camera); }),
        Case("COPYSCHEDULEDLG", [camera] { return std::make_unique<CCopyScheduleDlg>(2, camera); }),
        Case("MOTIONDLG", [camera] { return std::make_unique<CMotionDlg>(camera); }),
    });
}

TEST_F(LanguageWindows, MapPageEditMapAndMapMenus) {
    const QString picture = QString::fromStdString(home_.Path()) + "/plant.png";
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));
    MapRecord map{};
    std::snprintf(map.name, sizeof map.name, "Plant");
    std::snprintf(map.path, sizeof map.path, "%s", picture.toUtf8().constData());
    ASSERT_EQ(DbSaveMap(&map, 1), 0);
    const int camera = camera_;
    CheckWindows({
        Case(
            "MAPDLG",
            [] {
                auto page = std::make_unique<CMapDlg>();
                page->resize(CMapDlg::kTreeWidth + 800, 620);
                page->ApplyLanguage();  // as the view does when it first shows its pages
                return page;
            },
            [camera](Entries& out, QWidget* w) {
                auto* page = static_cast<CMapDlg*>(w);
                page->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
                AddToolTips(out, page->Panel()->ToolBar());
                CMapWnd* canvas = page->Panel()->Canvas();
                Append(out, Popup("MAPPOPMENULOCK", [canvas] { RightClick(canvas, QPoint(300, 300)); }));
                CCameraIconWnd* icon = canvas->FindIcon(camera);
                if (icon == nullptr)
                    icon = canvas->DropCamera(camera, canvas->mapToGlobal(QPoint(100, 100)));
                ASSERT_NE(icon, nullptr);
                Append(out, Popup("MAPPOPMENU", [icon] { RightClick(icon, QPoint(5, 5)); }));
                QTreeWidget* tree = page->Tree();
                QTreeWidgetItem* item = page->FindCameraItem(camera);
                ASSERT_NE(item, nullptr);
                Append(out, Popup("LIVEDEVICEPOPMENU",
                                  [&] { RightClick(tree->viewport(), RowPoint(tree, item)); }));
            }),
        Case("EDITMAPDLG", [] { return std::make_unique<CEditMapDlg>(); }),
    });
}

TEST_F(LanguageWindows, LogManagerAndItsMenu) {
    CheckWindows({
        Case(
            "LOGMANAGERDLG", [] { return std::make_unique<CLogManagerDlg>(); },
            [](Entries& out, QWidget* w) {
                CReportListCtrl* list = static_cast<CLogManagerDlg*>(w)->List();
                Append(out, Popup("OVLOGPOPMENU", [list] { RightClick(list->viewport(), QPoint(20, 20)); }));
            }),
    });
}

// The log type chooser shows "Ereignisprotokoll" whole, not cut at the combo's edge.
TEST_F(LanguageWindows, LogTypeChooserFitsItsLongestGermanText) {
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    CLogManagerDlg dlg;
    dlg.show();
    QComboBox* type = dlg.TypeCombo();
    ASSERT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(0), QString("Ereignisprotokoll"));
    const int field = ComboField(type).width();
    for (int i = 0; i < type->count(); ++i)
        EXPECT_LE(type->fontMetrics().horizontalAdvance(type->itemText(i)), field) << i;
    EXPECT_GE(type->width(), type->sizeHint().width());
}

TEST_F(LanguageWindows, PlaybackPageSearchPagesToolBarAndMenus) {
    const int camera = camera_;
    CheckWindows({
        Case(
            "PLAYDLG",
            [] {
                auto page = std::make_unique<CPlayDlg>();
                page->resize(1100, 760);
                return page;
            },
            [camera](Entries& out, QWidget* w) {
                auto* page = static_cast<CPlayDlg*>(w);
                page->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
                CPlayToolBar* bar = page->PlayWindow()->ToolBar();
                AddToolTips(out, bar);
                // Paused, the pause button's tip is that of Play.
                bar->ShowPaused();
                bar->ApplyLanguage();
                out.push_back({"PROMPT", QString::number(800000 + ID_PLAY_PLAY),
                               bar->Button(ID_PLAY_PAUSE)->toolTip()});
                // The play window's menu is keyed in PROMPT by its commands.
                Append(out, Popup("PROMPT", [page] { RightClick(page->PlayWindow(), QPoint(50, 50)); }));
                QTreeWidget* tree = page->DeviceTree();
                QTreeWidgetItem* item = page->FindCameraItem(camera);
                ASSERT_NE(item, nullptr);
                Append(out, Popup("LIVEDEVICEPOPMENU",
                                  [&] { RightClick(tree->viewport(), RowPoint(tree, item)); }));
            }),
    });
}

TEST_F(LanguageWindows, CarouselSetup) {
    CheckWindows({
        Case("POLLINGDLG",
             [] {
                 auto dlg = std::make_unique<CPollingDlg>();
                 dlg->show();  // translates itself when first shown
                 return dlg;
             }),
    });
}

}  // namespace
