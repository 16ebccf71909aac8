// The layout chooser with the real mouse: every layout it shows is applied by a click and the
// pop-up stays; the layouts of the dialog bar never show; a click elsewhere closes it.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWindow>
#include <set>
#include <utility>

#include "core/controls/IconButton.h"
#include "core/controls/ImageButton.h"
#include "live/LayoutCatalog.h"
#include "live/LivePageSetup.h"
#include "live/ViewSplitDlg.h"
#include "shell/Pages.h"
#include "shell/SubToolBarDlg.h"
#include "tests/fixtures/Wait.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

TEST(ViewSplitDlg, EveryShownLayoutIsAppliedByAClickAndAClickElsewhereCloses) {
    EnsureApp("live_chooser_test");
    QWidget elsewhere;
    elsewhere.resize(400, 400);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));

    std::vector<std::pair<int, int>> applied;
    QPointer<CViewSplitDlg> dlg =
        new CViewSplitDlg(nullptr, [&](int n, int m) { applied.emplace_back(n, m); });
    dlg->move(20, 20);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.data()));

    std::set<std::pair<int, int>> hidden;
    int shown = 0;
    for (const auto& c : CViewSplitDlg::Choices()) {
        CImageButton* b = dlg->Button(c.id);
        ASSERT_NE(nullptr, b) << c.id;
        if (!c.shown) {
            EXPECT_FALSE(b->isVisible()) << c.id;
            hidden.insert({c.count, c.mode});
            continue;
        }
        ASSERT_TRUE(b->isVisible()) << c.id;
        EXPECT_TRUE(dlg->rect().contains(b->geometry())) << c.id;
        QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, b->mapTo(dlg.data(), b->rect().center()));
        ASSERT_FALSE(applied.empty()) << c.id;
        EXPECT_EQ(std::make_pair(c.count, c.mode), applied.back()) << c.id;
        ASSERT_TRUE(dlg) << "closed by its own click";
        EXPECT_TRUE(dlg->isVisible());
        ++shown;
    }
    EXPECT_EQ(28, shown);
    const std::set<std::pair<int, int>> onBar = {{1, 0}, {4, 0}, {6, 0}, {9, 0}, {13, 0}, {16, 0}};
    EXPECT_EQ(onBar, hidden);
    EXPECT_EQ(live::kLayoutOther, live::LayoutIndex(64, 0));  // 64 in Wide: the 8 x 8 grid

    // A click on another window closes the pop-up (through the window system, as a real click).
    QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, {}, QPoint(390, 390));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull() || !dlg->isVisible(); }, kDeadlineMs));
}

namespace {
// A Live page that notes the layouts the frame asks for.
class LayoutLivePage : public CLivePageBase {
public:
    using CLivePageBase::CLivePageBase;
    void SetLayout(int viewNum, int viewMode) override { layouts.emplace_back(viewNum, viewMode); }
    void RebuildGrid() override { ++rebuilds; }
    std::vector<std::pair<int, int>> layouts;
    int rebuilds = 0;
};
}  // namespace

// The dialog bar's layout button opens the chooser on the Live page; a click in it re-lays the grid
// and the frame keeps the choice.
TEST(ViewSplitDlg, BarButtonOpensItAndAClickRelaysTheLiveGrid) {
    ShellFixture shell;
    RegisterLiveLayoutChooser();
    CBrenvikView::SetPageFactory(0, [](QWidget* parent) { return new LayoutLivePage(parent); });
    shell.Open();
    ASSERT_EQ(1, g_bLoggedIn.load());
    auto* page = dynamic_cast<LayoutLivePage*>(shell.frame->GetView()->LivePage());
    ASSERT_NE(nullptr, page);
    CIconButton* bar = shell.frame->GetDialogBar()->Button(IDC_BAR_CHOOSER);
    ASSERT_NE(nullptr, bar);
    ASSERT_TRUE(bar->isEnabled());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
    CViewSplitDlg* dlg = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dlg = shell.frame->findChild<CViewSplitDlg*>()) != nullptr; },
                                kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    CImageButton* b = dlg->Button(1164);  // 48 cells, Std
    QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, b->mapTo(dlg, b->rect().center()));
    ASSERT_FALSE(page->layouts.empty());
    EXPECT_EQ(std::make_pair(48, 1), page->layouts.back());
    EXPECT_GE(page->rebuilds, 1);
    EXPECT_EQ(48, shell.frame->m_nViewNum);
    EXPECT_EQ(1, shell.frame->m_nViewMode);
    CBrenvikView::SetPageFactory(0, {});
    CMainFrame::RegisterLayoutChooser({});
}
