/*
 * Tests the custom widgets and the cross-thread message helper under one QApplication from
 * EnsureApp. Receiver stands in for a window. It records the id of every custom message it gets,
 * plus the item and point of a tree drop, so tests can check what a control sent. Most tests build
 * one widget, drive it through its public calls or simulated mouse clicks, then inspect the
 * resulting state or signals. Hooks such as the link opener are replaced for the test and restored
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include <QLineEdit>
#include "TestMain.h"
#include "core/controls/ColorTabCtrl.h"
#include "core/controls/DragTreeCtrl.h"
#include "core/controls/IconButton.h"
#include "core/controls/ImageButton.h"
#include "core/controls/ListVariants.h"
#include "core/controls/Sliders.h"
#include "core/controls/TreePropSheet.h"
#include "core/messages/Messages.h"

namespace {
class Receiver : public QObject {
public:
    int message = -1;
    WPARAM_T w = 0;
    QPoint point;
    // Tree drops also copy the word parameter and the point behind the long parameter; other
    // events with a non-negative id only record the id.
    void customEvent(QEvent* e) override {
        if (UwmMessageOf(e) == UWM_TREE_DROP) {
            auto* u = static_cast<UwmEvent*>(e);
            message = u->Message();
            w = u->WParam();
            // The point is copied out during the event rather than kept as a pointer.
            point = *reinterpret_cast<const QPoint*>(u->LParam());
        } else if (UwmMessageOf(e) >= 0) {
            message = UwmMessageOf(e);
        }
    }
};
}  // namespace

TEST(DragTree, OnlyLeavesBelowAGroupDrag) {
    EnsureApp();
    CDragTreeCtrl tree;
    auto* group = new QTreeWidgetItem(&tree, QStringList{"group"});
    auto* cam = new QTreeWidgetItem(group, QStringList{"cam"});
    auto* lone = new QTreeWidgetItem(&tree, QStringList{"lone"});
    // Groups, and top-level items without children, cannot be dragged; only an item under a group
    // can.
    EXPECT_FALSE(CDragTreeCtrl::IsDraggable(group));
    EXPECT_FALSE(CDragTreeCtrl::IsDraggable(lone));
    EXPECT_TRUE(CDragTreeCtrl::IsDraggable(cam));
    // A BeginDrag with 30 is refused, while the one with 200 below is accepted.
    EXPECT_FALSE(tree.BeginDrag(cam, 30));  // pressed and dragged at once

    Receiver r;
    tree.SetDropReceiver(&r);
    ASSERT_TRUE(tree.BeginDrag(cam, 200));
    // Ending the drag sends UWM_TREE_DROP, with the dragged item as the word parameter and the
    // drop point.
    tree.EndDrag(QPoint(12, 34));
    EXPECT_FALSE(tree.IsDragging());
    EXPECT_EQ(r.message, UWM_TREE_DROP);
    EXPECT_EQ(r.w, reinterpret_cast<WPARAM_T>(cam));
    EXPECT_EQ(r.point, QPoint(12, 34));
}

TEST(DragTree, ScrollSpeedGrowsBeyondTheEdge) {
    struct Case {
        int y, dir, step;
    } cases[] = {{109, -1, 6}, {89, -1, 5}, {0, -1, 1}, {150, 0, 0}, {191, 1, 6}, {400, 1, 1}};
    for (const auto& c : cases) {
        // Preset to -1 so the check catches any call that leaves step unset.
        int step = -1;
        EXPECT_EQ(CDragTreeCtrl::ScrollDirection(c.y, 100, 200, &step), c.dir) << c.y;
        EXPECT_EQ(step, c.step) << c.y;
    }
}

TEST(Messages, WorkerSendRunsOnGuiThreadAndGivesUpOnStop) {
    EnsureApp();
    Receiver r;
    std::atomic<bool> stop{false};
    std::atomic<int> result{-1};
    // SendUwm blocks the worker until the GUI thread handles the message, so the main thread pumps
    // events until the result arrives.
    std::thread worker([&] { result = SendUwm(&r, UWM_SPACE_OK, 0, 0, &stop) ? 1 : 0; });
    while (result.load() < 0) {
        QCoreApplication::processEvents();
    }
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(r.message, UWM_SPACE_OK);

    // The GUI thread is busy (never processes events); the worker is told to stop.
    r.message = -1;
    result = -1;
    std::thread blocked([&] { result = SendUwm(&r, UWM_SPACE_LOW, 0, 0, &stop) ? 1 : 0; });
    // Since nothing processes events, only setting stop lets the blocked send return, and it
    // returns false.
    stop = true;
    blocked.join();
    EXPECT_EQ(result.load(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.message, -1);  // a given-up send never runs later
}

TEST(TextProgress, PercentAndRepaintOnlyOnPixelChange) {
    EnsureApp();
    CTextProgressCtrl bar;
    bar.resize(70, 16);
    bar.SetPos(37);
    EXPECT_EQ(bar.ShownText(), "37%");
    const int before = bar.RepaintRequests();
    // Setting the same position again requests no repaint.
    bar.SetPos(37);
    EXPECT_EQ(bar.RepaintRequests(), before);
    // SetPos returns the previous position; moving from 37 to 90 changes the drawn bar and costs
    // exactly one repaint.
    EXPECT_EQ(bar.SetPos(90), 37);
    EXPECT_EQ(bar.RepaintRequests(), before + 1);
    // Window text replaces the percentage.
    bar.SetWindowText("CPU");
    EXPECT_EQ(bar.ShownText(), "CPU");
}

TEST(ImageStatic, LinkOpensOnlyItsFixedTarget) {
    EnsureApp();
    QList<QUrl> opened;
    // The opener is replaced so that clicks are recorded instead of launching anything. It
    // captures a local list, so it is cleared at the end.
    CImageStatic::SetLinkOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {{"https://example.com/about", true}, {"mailto:support@example.com", true},
                 {"http://example.com", false},       {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},      {"https://", false}};
    for (const auto& c : cases) {
        CImageStatic s;
        EXPECT_EQ(s.SetLinkTarget(QUrl(c.url)), c.accepted) << c.url;
    }
    CImageStatic link;
    link.resize(100, 20);
    // The shown text looks like a command and an address, but the click must open only the set
    // target.
    link.SetText("/bin/sh -c evil@host");
    link.EnableLink(true);
    link.SetLinkTarget(QUrl("https://example.com/"));
    QTest::mouseClick(&link, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl("https://example.com/"));
    EXPECT_TRUE(link.IsVisited());
    CImageStatic::SetLinkOpener({});
}

TEST(IconButton, AutoSizeReportsWidthChanges) {
    EnsureApp();
    CIconButton b;
    b.resize(40, 36);
    QSignalSpy spy(&b, &CIconButton::widthChanged);
    b.setText("a much longer caption than fits");
    // Auto-sizing to 100 emits widthChanged once with 40, which matches the width before the
    // resize.
    b.SetAutoSize(100);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 40);
    EXPECT_EQ(b.width(), 100);
    b.setText("x");
    // After grab the short caption has taken effect: a second signal follows and the width falls
    // below 40.
    b.grab();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_LT(b.width(), 40);
}

TEST(ColorTab, GradientTopWraps) {
    // Each channel drops by 32 modulo 256: 16 wraps to 240, 100 becomes 68 and 255 becomes 223.
    EXPECT_EQ(CColorTabCtrl::GradientTop(QColor(16, 100, 255)), QColor(240, 68, 223));
}

TEST(ImageButton, MissingPictureLeavesItBlank) {
    EnsureApp();
    CImageButton b;
    // An unknown picture id leaves the picture null.
    EXPECT_EQ(b.SetBitmaps(999999, QColor(Qt::white)), 0);
    EXPECT_TRUE(b.CurrentPicture().isNull());
    QPixmap in(8, 8), out(8, 8);
    in.fill(Qt::red);
    out.fill(Qt::blue);
    EXPECT_EQ(b.SetPixmaps(in, QColor(Qt::white), out, QColor(Qt::black)), 0);
    // The second pixmap, the blue one, is the picture shown right after setting.
    EXPECT_EQ(b.CurrentPicture().toImage().pixel(1, 1), QColor(Qt::blue).rgb());
}

TEST(InPlaceList, LockedRowKeepsItsCheckAndColumnZeroMirrors) {
    EnsureApp();
    CInPlaceListCtrl list;
    for (int c = 0; c < 7; ++c) {
        // Seven columns, each 50 wide, so x = 60 in the clicks below falls in the second column.
        list.InsertColumnEx(c, QString::number(c), Qt::AlignLeft, 50);
    }
    list.resize(500, 200);
    list.show();
    InPlaceRowRecord locked, free;
    locked.bLocked = 1;
    // The free row's column-5 editor is parented to the viewport and placed into its cell once
    // events are processed.
    auto* combo = new QLineEdit(list.viewport());
    free.pColumn5 = combo;
    for (InPlaceRowRecord* r : {&locked, &free}) {
        const int row = list.InsertItemEx(list.GetItemCount(), "0");
        list.SetItemUserData(row, r);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(free.bPlaced5, 1);
    EXPECT_EQ(list.itemWidget(list.topLevelItem(1), 5), combo);
    for (int row : {0, 1}) {
        const QRect r = list.visualItemRect(list.topLevelItem(row));
        // Clicking each row checks it and mirrors the check into column 0 as 1.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(60, r.center().y()));
    }
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_EQ(list.GetItemText(0, 0), "1");
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_EQ(list.GetCellString(1, 0), "1");
    // A second click on the locked row leaves it checked.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      QPoint(60, list.visualItemRect(list.topLevelItem(0)).center().y()));
    EXPECT_TRUE(list.GetCheck(0));
    // Hiding the row windows returns 2 here, and it unplaces and hides the column-5 editor.
    EXPECT_EQ(list.HideRowWindows(), 2);
    EXPECT_EQ(free.bPlaced5, 0);
    EXPECT_TRUE(combo->isHidden());
}

TEST(TreePropSheet, TreeSelectsPages) {
    EnsureApp();
    CTreePropSheet sheet("Settings");
    auto* a = new QWidget;
    auto* b = new QWidget;
    EXPECT_EQ(sheet.AddPage(a, "A"), 0);
    // AddPage returns the new page's index, and the first page added is the active one.
    EXPECT_EQ(sheet.AddPage(b, "B", 0), 1);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    sheet.SetActivePage(1);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(sheet.GetPage(1), b);
}
