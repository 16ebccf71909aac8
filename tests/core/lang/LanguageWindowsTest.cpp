// The dialogs, pages and pop-up menus of devices, settings, maps, playback, the PTZ panel, the
// carousel and the log manager as a user sees them: with English selected each shows its
// built-in texts, with German none of its texts is still English (but for the same word in both
// languages), and in either no text is cut by its control or covers another.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

#include "Viewcore.h"
#include "core/controls/ColorTabCtrl.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/controls/ImageButton.h"
#include "core/controls/ReportListCtrl.h"
#include "core/controls/TreePropSheet.h"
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
#include "live/ptz/PtzMath.h"
#include "live/ptz/PtzPanelDlg.h"
#include "live/tour/PollingDlg.h"
#include "logmanager/LogManagerDlg.h"
#include "playback/PlayDlg.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "playback/SearchPages.h"
#include "settings/motion/MotionDlg.h"
#include "settings/schedule/AlarmSetDlg.h"
#include "settings/schedule/CopyScheduleDlg.h"
#include "settings/schedule/RecordSetDlg.h"
#include "settings/schedule/ScheduleListCtrl.h"
#include "settings/schedule/TemplateDlg.h"
#include "settings/storage/StorageSetDlg.h"
#include "shell/AboutDlg.h"
#include "shell/DbServices.h"
#include "tests/core/lang/LangCheck.h"
#include "tests/fixtures/TestCameraRows.h"
#include "tests/support/TestApp.h"

namespace {

using namespace langcheck;

// The cameras, groups and maps of the tests, which are the user's names in any language.
template <class T>
std::unique_ptr<QWidget> Own(T* w) {
    // Takes ownership of a widget made with new, as a unique_ptr to its QWidget base, so a case
    // can return a page it has already initialised.
    return std::unique_ptr<QWidget>(w);
}

// The cameras, groups and maps of the tests: the user's names in any language. The group a new
// database starts with is named in the chosen language.
const std::set<QString> kNames = {"Gate", "Door", "Yard", "Plant"};

// The modal dialog that click opens, read while it shows (each page of a page tree in turn) and
// then closed.
shown::Texts ReadModal(const std::function<void()>& click) {
    // A 20 ms timer polls for the modal dialog while click runs it in its own event loop. The poll
    // stops at the first sighting, so each call reads one dialog, and reject ends that loop so
    // click returns. If click never opens a dialog, seen stays false and the test fails.
    shown::Texts out;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        poll.stop();
        seen = true;
        // A page tree sheet is read once per page: clicking the i-th top-level item shows page i,
        // and its texts are prefixed with "page" and i so that equal control paths on different
        // pages stay apart.
        if (auto* sheet = qobject_cast<CTreePropSheet*>(modal)) {
            for (int i = 0; i < sheet->GetPageCount(); ++i) {
                CPageTreeCtrl* tree = sheet->GetPageTree();
                QTreeWidgetItem* item = tree->topLevelItem(i);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
                for (const auto& t : shown::Read(modal))
                    out.emplace_back("page" + QString::number(i) + t.first, t.second);
                CheckFits(modal, "sheet page " + QString::number(i));
                shown::ExpectNoOverlap(modal, "sheet page " + QString::number(i));
            }
        } else {
            out = shown::Read(modal);
            CheckFits(modal, modal->windowTitle());
        }
        // The cast assumes the active modal widget is a QDialog.
        static_cast<QDialog*>(modal)->reject();
    });
    poll.start(20);
    click();
    EXPECT_TRUE(seen) << "no dialog opened";
    return out;
}

// Qt's file dialog that click opens, read while it shows in its detail view: its captions,
// buttons, tool-tips, column titles and filters, not the folders and files it lists (the
// user's). Each column shows its title whole, inside the view. Then it is cancelled.
shown::Texts ReadFileDialog(const std::function<void()>& click) {
    // Polls the same way as ReadModal, but only a visible QFileDialog counts; any other modal
    // widget is ignored and the poll goes on.
    shown::Texts out;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dlg == nullptr || !dlg->isVisible())
            return;
        poll.stop();
        seen = true;
        // These are child names in Qt's own widget-based file dialog; a native dialog has no such
        // children and is reported as a failure.
        auto* detail = dlg->findChild<QToolButton*>("detailModeButton");
        auto* view = dlg->findChild<QTreeView*>("treeView");
        if (detail != nullptr && view != nullptr) {
            QTest::mouseClick(detail, Qt::LeftButton);
            // Lets the header lay out its columns in detail mode before their sizes are measured.
            QApplication::processEvents();
            QHeaderView* header = view->header();
            for (int s = 0; s < header->count(); ++s) {
                if (header->isSectionHidden(s))
                    continue;
                const QString title = header->model()->headerData(s, Qt::Horizontal).toString();
                // A section smaller than its size hint would cut its title, and one ending past
                // the viewport's width would be partly out of view.
                EXPECT_GE(header->sectionSize(s), header->sectionSizeHint(s))
                    << "cut title " << qPrintable(title);
                EXPECT_LE(header->sectionViewportPosition(s) + header->sectionSize(s),
                          view->viewport()->width())
                    << "column past the view's edge: " << qPrintable(title);
            }
        } else {
            ADD_FAILURE() << "not Qt's own file dialog";
        }
        for (const auto& [where, text] : shown::Read(dlg)) {
            // Entries under an item path are the listed folders and files and are dropped, except
            // those of fileTypeCombo, whose items are the filters.
            if (!where.contains("/item") || where.contains("fileTypeCombo"))
                out.emplace_back(where, text);
        }
        dlg->reject();
    });
    poll.start(20);
    click();
    EXPECT_TRUE(seen) << "no file dialog opened";
    return out;
}

QPoint RowPoint(QTreeWidget* tree, QTreeWidgetItem* item) {
    // The centre of the row in viewport coordinates, which is where mouse clicks on the tree must
    // go.
    return tree->visualItemRect(item).center();
}

// Returns the first top-level row with any column equal to text, or nullptr; child rows are not
// searched.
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
        // The order matters: the application and the installed language files come first, then the
        // database services the dialogs read, then prompts from the language files.
        EnsureApp("app_lang_files_test");
        InstallLanguageFiles(home_);
        SetServices(std::make_unique<CDbServices>());
        UseLanguageFilesForPrompts();
        // Every prompt the program raises is answered at once with 1 instead of being shown, so no
        // box blocks a test; QuestionAndNoticeBoxes clears this hook.
        SetPromptHook([](const QString&, bool) { return 1; });
        // Logged in as administrator, so the windows show what an administrator sees.
        g_bLoggedIn = 1;
        g_bAdministrator = 1;
        g_bD3DOutput = 0;  // no GL surface offscreen
        emap::SetMapLocked(false);
        // The camera manager is created here and deleted in TearDown, so it is there when the
        // dialogs use it.
        CIpCameraManager::GetInstance();
        // The Yard group holds the two cameras below, which the device manager case expects to
        // find when that group is chosen.
        ASSERT_EQ(DbInsertGroup("Yard", &group_), 0);
        // The RTSP and P2P pages store a camera without a model of its own as "Unknown".
        ASSERT_EQ(ztx::test::InsertTestCamera({.name = "Gate", .group = group_, .uuid = "Unknown"}, &camera_),
                  0);
        // The second camera's id is not used later; only the row it adds to Yard matters.
        int p2p = 0;
        ASSERT_EQ(
            ztx::test::InsertTestCamera(
                {.name = "Door", .type = "3", .group = group_, .ip = "5A:E2:90:00:00:01", .uuid = "Unknown"},
                &p2p),
            0);
    }
    // Undoes SetUp so later tests get the memory services, no prompt hook or prompt source, and no
    // logged-in administrator.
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
    // Each device page is initialised with g_bAddDevice set to 1 and then returned as an owned
    // QWidget.
    auto page = [](devices::CDevicePage* p) {
        g_bAddDevice = 1;
        p->OnInitDialog();
        return Own(p);
    };
    CheckWindows(
        {
            Case(
                "DEVICEDLG", [] { return std::make_unique<devices::CDeviceDlg>(); },
                [](shown::Texts& out, QWidget* w) {
                    auto* dlg = static_cast<devices::CDeviceDlg*>(w);
                    // A fixed size lays out the toolbar and both lists before the texts are read
                    // and the rows are clicked.
                    dlg->resize(900, 520);
                    dlg->show();
                    AddToolTips(out, dlg->ToolBar());
                    CReportListCtrl* groups = dlg->GroupList();
                    QTreeWidgetItem* yard = FindRow(groups, "Yard");
                    ASSERT_NE(yard, nullptr);
                    // Clicking the Yard row lists that group's cameras, the two inserted in SetUp,
                    // which the count below checks.
                    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, RowPoint(groups, yard));
                    CReportListCtrl* devices = dlg->DeviceList();
                    ASSERT_EQ(devices->topLevelItemCount(), 2);
                    // The group's cameras: their type and model columns.
                    shown::Append(out, shown::Read(dlg), "Yard ");
                    shown::Append(out, Popup("DEVICEPOPMENU", [devices] {
                                      RightClick(devices->viewport(),
                                                 RowPoint(devices, devices->topLevelItem(0)));
                                  }));
                    // The click lands near the top-left corner of the group list's viewport.
                    shown::Append(out, Popup("CAMERAGROUP",
                                             [groups] { RightClick(groups->viewport(), QPoint(5, 5)); }));
                    // The add sheet with its four pages, opened from the toolbar.
                    QWidget* add = dlg->ToolBar()->widgetForAction(dlg->ToolBar()->actions().at(2));
                    ASSERT_NE(add, nullptr);
                    shown::Append(out, ReadModal([add] { QTest::mouseClick(add, Qt::LeftButton); }),
                                  "sheet ");
                }),
            Case("ONVIFPAGE", [&] { return page(new devices::COvPage); }),
            Case("ONVIFPAGE", [&] { return page(new devices::COnvifPage); }),
            Case("RTSPPAGE", [&] { return page(new devices::CRTSPPage); }),
            Case("P2PPAGE", [&] { return page(new devices::CP2PPage); }),
            Case("SEARCHDEVICEDLG", [] { return std::make_unique<devices::CSearchDeviceDlg>(); }),
            Case("NEWGROUP", [] { return std::make_unique<devices::CNewGroupDlg>(); }),
        },
        kNames);
    // Clears the probe target so later tests are not affected by it.
    devices::CSearchDeviceDlg::SetProbeTarget("", 0);
}

TEST_F(LanguageWindows, StorageScheduleTemplateCopyAndMotion) {
    // Copied so the case lambdas capture the id by value.
    const int camera = camera_;
    CheckWindows(
        {
            Case("STORAGESETDLG", [] { return std::make_unique<CStorageSetDlg>(); }),
            Case("ALARMSETDLG", [] { return std::make_unique<CAlarmSetDlg>(); }),
            Case(
                "RECORDSETDLG", [] { return std::make_unique<CRecordSetDlg>(); },
                [&](shown::Texts& out, QWidget* w) {
                    QTreeWidget* tree = static_cast<CScheduleSetDlg*>(w)->Tree();
                    w->show();
                    QTreeWidgetItem* item = tree->topLevelItem(0);
                    ASSERT_NE(item, nullptr);
                    // When the first row has children, the right-click goes to its first child
                    // instead.
                    if (item->childCount() > 0)
                        item = item->child(0);
                    shown::Append(out, Popup("SCHEDULEMENU",
                                             [&] { RightClick(tree->viewport(), RowPoint(tree, item)); }));
                }),
            Case("TEMPLATEDLG", [] { return std::make_unique<CTemplateDlg>(kTemplateRecord); }),
            Case("TEMPLATEDLG", [] { return std::make_unique<CTemplateDlg>(kTemplateAlarm); }),
            Case("COPYSCHEDULEDLG", [camera] { return std::make_unique<CCopyScheduleDlg>(1, camera); }),
            Case("COPYSCHEDULEDLG", [camera] { return std::make_unique<CCopyScheduleDlg>(2, camera); }),
            Case("MOTIONDLG", [camera] { return std::make_unique<CMotionDlg>(camera); }),
        },
        kNames);
    // The first column of the week table lists the days and says so.
    CAlarmSetDlg alarm;
    // The German heading is expected here, so this dialog is read in the language that is selected
    // once CheckWindows returns.
    EXPECT_EQ(alarm.List()->horizontalHeaderItem(0)->text(), QString("Wochentag"));
}

TEST_F(LanguageWindows, MapPageEditMapAndMapMenus) {
    // A 640 by 480 picture is saved in the program directory and stored as the Plant map, so the
    // map page and its canvas have something to show.
    const QString picture = QString::fromStdString(home_.Path()) + "/plant.png";
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));
    MapRecord map{};
    // snprintf cuts the name and path to the record's fixed buffers and always ends them with a
    // terminator.
    std::snprintf(map.name, sizeof map.name, "Plant");
    std::snprintf(map.path, sizeof map.path, "%s", picture.toUtf8().constData());
    ASSERT_EQ(DbSaveMap(&map, 1), 0);
    const int camera = camera_;
    CheckWindows(
        {
            Case(
                "MAPDLG",
                [] {
                    auto page = std::make_unique<CMapDlg>();
                    // The width leaves 800 pixels for the map beside the device tree.
                    page->resize(CMapDlg::kTreeWidth + 800, 620);
                    page->ApplyLanguage();  // as the view does when it first shows its pages
                    return page;
                },
                [camera](shown::Texts& out, QWidget* w) {
                    auto* page = static_cast<CMapDlg*>(w);
                    page->show();
                    // The page must be exposed before the clicks below, because the popups and
                    // geometry depend on it.
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
                    AddToolTips(out, page->Panel()->ToolBar());
                    CMapWnd* canvas = page->Panel()->Canvas();
                    shown::Append(
                        out, Popup("MAPPOPMENULOCK", [canvas] { RightClick(canvas, QPoint(300, 300)); }));
                    CCameraIconWnd* icon = canvas->FindIcon(camera);
                    // The camera is dropped on the canvas only if it has no icon there yet; the
                    // drop point is given in global coordinates.
                    if (icon == nullptr)
                        icon = canvas->DropCamera(camera, canvas->mapToGlobal(QPoint(100, 100)));
                    ASSERT_NE(icon, nullptr);
                    shown::Append(out, Popup("MAPPOPMENU", [icon] { RightClick(icon, QPoint(5, 5)); }));
                    QTreeWidget* tree = page->Tree();
                    QTreeWidgetItem* item = page->FindCameraItem(camera);
                    ASSERT_NE(item, nullptr);
                    shown::Append(out, Popup("LIVEDEVICEPOPMENU",
                                             [&] { RightClick(tree->viewport(), RowPoint(tree, item)); }));
                }),
            Case(
                "EDITMAPDLG", [] { return std::make_unique<CEditMapDlg>(); },
                [](shown::Texts& out, QWidget* w) {
                    // The picture is chosen in Qt's file dialog, opened by "...".
                    QPushButton* browse = nullptr;
                    // The browse button is found by its "...", a text that does not change with
                    // the language; if there are several, the last one wins.
                    for (auto* b : w->findChildren<QPushButton*>())
                        browse = b->text() == "..." ? b : browse;
                    ASSERT_NE(browse, nullptr);
                    shown::Append(out,
                                  ReadFileDialog([browse] { QTest::mouseClick(browse, Qt::LeftButton); }),
                                  "file dialog ");
                }),
        },
        kNames);
}

TEST_F(LanguageWindows, LogManagerAndItsMenu) {
    LogRecord row{};
    std::snprintf(row.detail, sizeof row.detail, "Gate");
    std::snprintf(row.user, sizeof row.user, "admin");
    std::snprintf(row.date, sizeof row.date, "2025-03-01");
    std::snprintf(row.time, sizeof row.time, "12:00:00");
    // The search range set below covers the inserted row's day and time, so the search lists
    // exactly that one row.
    ASSERT_EQ(DbInsertLog(&row), 0);
    CheckWindows(
        {
            Case(
                "LOGMANAGERDLG", [] { return std::make_unique<CLogManagerDlg>(); },
                [](shown::Texts& out, QWidget* w) {
                    auto* dlg = static_cast<CLogManagerDlg*>(w);
                    CReportListCtrl* list = dlg->List();
                    shown::Append(
                        out, Popup("OVLOGPOPMENU", [list] { RightClick(list->viewport(), QPoint(20, 20)); }));
                    // The listed rows are exported to a file chosen in Qt's file dialog.
                    dlg->StartDate()->setDate({2025, 3, 1});
                    dlg->StartTime()->setTime({0, 0, 0});
                    dlg->EndDate()->setDate({2025, 3, 1});
                    dlg->EndTime()->setTime({23, 0, 0});
                    QTest::mouseClick(dlg->SearchButton(), Qt::LeftButton);
                    ASSERT_EQ(list->GetItemCount(), 1);
                    // The row is selected before Export opens the file dialog.
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->topLevelItem(0)).center());
                    QPushButton* exportButton = dlg->ExportButton();
                    shown::Append(out, ReadFileDialog([exportButton] {
                                      QTest::mouseClick(exportButton, Qt::LeftButton);
                                  }),
                                  "export ");
                }),
        },
        kNames);
}

// The log type chooser shows "Ereignisprotokoll" whole, not cut at the combo's edge.
TEST_F(LanguageWindows, LogTypeChooserFitsItsLongestGermanText) {
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    CLogManagerDlg dlg;
    dlg.show();
    QComboBox* type = dlg.TypeCombo();
    // There are two log types, and the first is the longer German one.
    ASSERT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(0), QString("Ereignisprotokoll"));
    // Each item's text width must fit the combo's text field, and the combo must be at least as
    // wide as its size hint.
    const int field = ComboField(type).width();
    for (int i = 0; i < type->count(); ++i)
        EXPECT_LE(type->fontMetrics().horizontalAdvance(type->itemText(i)), field) << i;
    EXPECT_GE(type->width(), type->sizeHint().width());
}

TEST_F(LanguageWindows, PlaybackPageSearchPagesToolBarAndMenus) {
    const int camera = camera_;
    CheckWindows(
        {
            Case(
                "PLAYDLG",
                [] {
                    auto page = std::make_unique<CPlayDlg>();
                    page->resize(1100, 760);
                    page->ApplyLanguage();  // as the view does when it first shows its pages
                    return page;
                },
                [camera](shown::Texts& out, QWidget* w) {
                    auto* page = static_cast<CPlayDlg*>(w);
                    page->show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
                    CPlayToolBar* bar = page->PlayWindow()->ToolBar();
                    AddToolTips(out, bar);
                    // Paused, the pause button's tip is that of Play.
                    bar->ShowPaused();
                    bar->ApplyLanguage();
                    shown::Add(out, "tip/paused", bar->Button(ID_PLAY_PAUSE)->toolTip());
                    // The step amounts, from the arrow beside Step Forward.
                    QToolButton* step = bar->Button(ID_PLAY_STEPFORWARD);
                    shown::Append(out, Popup("PLAYSTEPMENU", [step] {
                                      // Clicking 3 pixels from the right edge hits the arrow of
                                      // the Step Forward button, which opens the menu of step
                                      // amounts.
                                      QTest::mouseClick(step, Qt::LeftButton, {},
                                                        QPoint(step->width() - 3, step->height() / 2));
                                  }));
                    shown::Append(
                        out, Popup("PLAYWINDOW", [page] { RightClick(page->PlayWindow(), QPoint(50, 50)); }));
                    QTreeWidget* tree = page->DeviceTree();
                    QTreeWidgetItem* item = page->FindCameraItem(camera);
                    ASSERT_NE(item, nullptr);
                    shown::Append(out, Popup("LIVEDEVICEPOPMENU",
                                             [&] { RightClick(tree->viewport(), RowPoint(tree, item)); }));
                    // A recording to play and a folder to list are chosen in Qt's file dialog.
                    CImageButton* open = page->EachDayPage()->OpenFileButton();
                    shown::Append(out, ReadFileDialog([open] { QTest::mouseClick(open, Qt::LeftButton); }),
                                  "open file ");
                    // The All Files search page, chosen by its tab.
                    QTabBar* tabs = page->SearchSheet()->tabBar();
                    // Tab 1 of the search sheet is the All Files page.
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                    ASSERT_TRUE(page->AllFilesPage()->isVisible());
                    CImageButton* folder = page->AllFilesPage()->FolderBar()->Button();
                    shown::Append(out,
                                  ReadFileDialog([folder] { QTest::mouseClick(folder, Qt::LeftButton); }),
                                  "open folder ");
                    // The All Files page is read only after its tab is chosen, because its
                    // controls are not visible before that.
                    shown::Append(out, shown::Read(page), "allfiles ");
                    CheckFits(page, "All Files page");
                    shown::ExpectNoOverlap(page->AllFilesPage(), "All Files page");
                }),
        },
        kNames);
}

// Below the live page's device tree, for an ONVIF camera. The words drawn on the preset and
// Default buttons are the language's too.
TEST_F(LanguageWindows, PtzPanel) {
    // The pictures of the preset and Default buttons are first taken with no language selected,
    // and the panel is destroyed before CheckWindows.
    const int words[] = {ptz::kGotoPreset, ptz::kSetPreset, ptz::kClearPreset, ptz::kDefault};
    std::map<int, QImage> english;
    {
        CPtzPanelDlg panel;
        for (int id : words)
            english[id] = panel.Button(id)->CurrentPicture().toImage();
    }
    CheckWindows({Case("PTZ", [] {
        auto panel = std::make_unique<CPtzPanelDlg>();
        panel->resize(260, 330);
        return panel;
    })});
    // A new panel is made after CheckWindows; its buttons must carry the German words as
    // accessible names and look different from the pictures taken before.
    CPtzPanelDlg panel;
    const std::map<int, QString> german = {{ptz::kGotoPreset, "Gehe"},
                                           {ptz::kSetPreset, "Setz"},
                                           {ptz::kClearPreset, "Entf"},
                                           {ptz::kDefault, "Standard"}};
    for (int id : words) {
        EXPECT_EQ(panel.Button(id)->accessibleName(), german.at(id)) << id;
        EXPECT_NE(panel.Button(id)->CurrentPicture().toImage(), english[id]) << id;
    }
}

// A question and a notice as the program asks them: their buttons are the chosen language's too.
TEST_F(LanguageWindows, QuestionAndNoticeBoxes) {
    // Without the hook, ShowPrompt really shows its box, which ReadModal reads and then closes.
    SetPromptHook({});
    auto read = [] {
        shown::Texts t = ReadModal(
            [] { ShowPrompt(nullptr, PromptText(500003, "Are you sure to delete the map?"), true); });
        shown::Append(t, ReadModal([] { ShowPrompt(nullptr, PromptText(500002, "No Maps."), false); }),
                      "notice ");
        return t;
    };
    // The program's display name appears in the boxes in both languages, so it may stay the same.
    const std::set<QString> program = {QApplication::applicationDisplayName()};
    // First read with no language selected: English must match it exactly, and German must change
    // every text but the program's name.
    const shown::Texts builtIn = read();
    ASSERT_TRUE(SelectLanguage("English"));
    shown::ExpectSame(builtIn, read(), "English boxes");
    ASSERT_TRUE(SelectLanguage("Deutsch"));
    const shown::Texts german = read();
    shown::ExpectTranslated(builtIn, german, "German boxes", program);
    QStringList shownTexts;
    for (const auto& [where, text] : german)
        shownTexts << text;
    // The German question's buttons are Ja and Nein, and the notice's is OK.
    for (const char* word : {"Ja", "Nein", "OK"})
        EXPECT_TRUE(shownTexts.contains(QString::fromUtf8(word)))
            << word << ": " << qPrintable(shownTexts.join(" | "));
}

TEST_F(LanguageWindows, AboutBox) {
    CheckWindows({Case("ABOUT", [] { return std::make_unique<CAboutDlg>(); })});
    CAboutDlg about;
    // The German title is built around the program's name.
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("\u00dcber Ostrilane ZTX Fenn"));
}

TEST_F(LanguageWindows, CarouselSetup) {
    CheckWindows(
        {
            Case("POLLINGDLG",
                 [] {
                     auto dlg = std::make_unique<CPollingDlg>();
                     dlg->show();  // translates itself when first shown
                     return dlg;
                 }),
        },
        kNames);
}

}  // namespace
