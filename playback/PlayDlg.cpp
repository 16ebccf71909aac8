// The Playback page: its set-up, modes, layout and language.
#include "playback/PlayDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "core/common/RecordNames.h"
#include "core/common/RecordRoot.h"
#include "core/controls/Edits.h"
#include "core/controls/ImageButton.h"
#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "core/controls/Resources.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/lang/Language.h"
#include "core/services/Globals.h"
#include "live/DeviceTreeItems.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "playback/PlaybackDialogs.h"
#include "playback/PlaybackGlobals.h"
#include "playback/PlaybackTree.h"
#include "playback/SearchPages.h"
#include "playback/TimeRulerCtrl.h"
#include "playback/TimelineListCtrl.h"
#include "shell/MainFrame.h"
#include "users/rights/UserRights.h"

namespace {

// Width of the left column that holds the device tree and the search pages; Relayout places every
// other control to the right of it.
constexpr int kTreeWidth = 260;

}  // namespace

CPlayDlg::CPlayDlg(QWidget* parent) : CPlaybackPageBase(parent) {
    // With this attribute Qt does not clear the background, which is why paintEvent fills the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pTree = new CPlaybackTree(this);
    m_pTree->setHeaderHidden(true);
    QPalette treePal = m_pTree->palette();
    treePal.setColor(QPalette::Base, QColor(229, 237, 240));
    m_pTree->setPalette(treePal);
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pTree, &QWidget::customContextMenuRequested, this, &CPlayDlg::OnTreeMenu);
    m_pGroupBox = new QGroupBox(this);
    m_pSearchSheet = new QTabWidget(this);
    m_pEachDay = new CEachDayPage(this, m_pSearchSheet);
    m_pAllFiles = new CAllFilesPage(this, m_pSearchSheet);
    m_pSearchSheet->addTab(m_pEachDay, QStringLiteral("Each Day"));
    m_pSearchSheet->addTab(m_pAllFiles, QStringLiteral("All Files"));
    // Index 1 is the All Files tab, which is added second; any other index activates Each Day, the
    // same choice OnActivated makes.
    connect(m_pSearchSheet, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            m_pAllFiles->OnSetActive();
        } else {
            m_pEachDay->OnSetActive();
        }
    });

    m_pPlayWnd = new CPlayWindowDlg(this, this);
    m_pRuler = new CTimeRulerCtrl(this);
    m_pRuler->SetColors(1, Qt::white);
    m_pTimeline = new CTimelineListCtrl(this);
    m_pResults = new CReportListCtrl(this);
    m_pResults->SetFullRowSelect(true);
    m_pResults->SetExtraRowHeight(6);
    m_pResults->setContextMenuPolicy(Qt::CustomContextMenu);
    // ApplyLanguage renames these columns 0 to 5 by index. Column 5 holds the full path that
    // playing, downloading and deleting read back.
    m_pResults->InsertColumnEx(0, QStringLiteral("Index"), Qt::AlignLeft, 60);
    m_pResults->InsertColumnEx(1, QStringLiteral("File Name"), Qt::AlignLeft, 300);
    m_pResults->InsertColumnEx(2, QStringLiteral("File Type"), Qt::AlignLeft, 70);
    m_pResults->InsertColumnEx(3, QStringLiteral("Start Time"), Qt::AlignLeft, 140);
    m_pResults->InsertColumnEx(4, QStringLiteral("Duration"), Qt::AlignLeft, 80);
    m_pResults->InsertColumnEx(5, QStringLiteral("File Path"), Qt::AlignLeft, 450);
    m_pResults->SetEmptyText(QStringLiteral("There are no items yet"));
    connect(m_pResults, &QTreeWidget::itemDoubleClicked, this, [this] { OnResultDoubleClick(); });
    connect(m_pResults, &QWidget::customContextMenuRequested, this, &CPlayDlg::OnResultMenu);

    // Picture buttons without border; white in the pictures is transparent.
    const auto pageButton = [this](unsigned pictureId) {
        // Each paging button is 50 by 25, the size Relayout gives it.
        auto* b = new CImageButton(this);
        b->SetDrawBorder(false, false);
        b->SetPixmaps(LoadResourcePixmap(pictureId, QSize(50, 25)), Qt::white, QPixmap(), QColor());
        return b;
    };
    m_pPrevious = pageButton(399);
    m_pNext = pageButton(400);
    m_pGoto = pageButton(401);
    m_pPageText = new QLabel(QStringLiteral("0/0"), this);
    m_pPageText->setProperty("ctrlId", 1205u);
    m_pPageText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pToText = new QLabel(QStringLiteral("To"), this);
    m_pToText->setProperty("ctrlId", 1207u);
    m_pPageLabel = new QLabel(QStringLiteral("Page"), this);
    m_pPageLabel->setProperty("ctrlId", 1208u);
    m_pPageNumber = new CFilterEdit(this);
    // Accepts up to six digits only; OnGotoPage reads the number back and checks it against the
    // page count.
    m_pPageNumber->SetFilter(6, CFilterEdit::FILTER_DIGITS);
    connect(m_pPrevious, &CImageButton::clicked, this, &CPlayDlg::OnPreviousPage);
    connect(m_pNext, &CImageButton::clicked, this, &CPlayDlg::OnNextPage);
    connect(m_pGoto, &CImageButton::clicked, this, &CPlayDlg::OnGotoPage);

    connect(m_pTimeline, &CTimelineListCtrl::playSegment, this, &CPlayDlg::OnPlaySegment);
    connect(m_pTimeline, &CTimelineListCtrl::timelineWheel, this, &CPlayDlg::OnTimelineWheel);
    connect(m_pTimeline, &CTimelineListCtrl::timelineEnd, this, &CPlayDlg::OnTimelineEnd);
    connect(m_pTimeline, &CTimelineListCtrl::deleteKeyPressed, this, &CPlayDlg::DeleteTimelineFiles);
    connect(m_pRuler, &CTimeRulerCtrl::rulerZoom, this, &CPlayDlg::OnRulerZoom);
    connect(m_pRuler, &CTimeRulerCtrl::rulerWindow, this, &CPlayDlg::OnRulerWindow);

    // ApplyLanguage relabels the group items, so the tree is built first; the page then opens in
    // time-line mode and is laid out.
    BuildDeviceTree();
    ApplyLanguage();
    ShowTimelineMode();
    Relayout();
}

CPlayDlg::~CPlayDlg() {
    // Playback is stopped while the child windows still exist, because Qt deletes them only after
    // this body returns.
    m_pPlayWnd->StopPlay();
}

// ---- modes, layout, language ----

void CPlayDlg::SetListControlsVisible(bool list) {
    // Records the mode. The ruler and time line are always shown opposite to the result list and
    // its paging controls.
    m_bListMode = list;
    m_pRuler->setVisible(!list);
    m_pTimeline->setVisible(!list);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pResults, m_pPrevious, m_pNext, m_pPageText,
                                                      m_pToText, m_pPageNumber, m_pPageLabel, m_pGoto}) {
        w->setVisible(list);
    }
}

void CPlayDlg::ShowTimelineMode() {
    SetListControlsVisible(false);
}

void CPlayDlg::ShowListMode() {
    SetListControlsVisible(true);
    m_pResults->viewport()->update();
}

void CPlayDlg::Relayout() {
    // For an 800 by 600 page: the tree runs from 0 to 300, the search sheet from 300 to 600, the
    // playback window is 540 wide and 360 high, the ruler starts at 360, the time line runs from
    // 410 to 600, the list from 360 to 570, and the paging row starts at 573.
    const int w = width(), h = height();
    m_pTree->setGeometry(0, 0, kTreeWidth, h / 2);
    m_pGroupBox->setGeometry(0, h / 2, kTreeWidth, h - h / 2);
    // The group box and the search sheet share the same rectangle; the sheet, created later, is
    // stacked above the box.
    m_pSearchSheet->setGeometry(0, h / 2, kTreeWidth, h - h / 2);
    // std::max keeps widths and heights at zero or more when the page is narrower than the tree
    // column or shorter than the 240 pixels of ruler plus time line.
    m_pPlayWnd->setGeometry(kTreeWidth, 0, std::max(w - kTreeWidth, 0), std::max(h - 240, 0));
    m_pRuler->setGeometry(kTreeWidth, h - 240, std::max(w - kTreeWidth, 0), 50);
    // Ticks are computed first because the column width, step and window end handed to the time
    // line next are read back from the ruler.
    m_pRuler->ComputeTicks();
    m_pTimeline->setGeometry(kTreeWidth, h - 190, std::max(w - kTreeWidth, 0), 190);
    m_pTimeline->SetColumnWidths(kAxisLeft, 12 * 6 * m_pRuler->MinorSpacing());
    m_pTimeline->SetStep(m_pRuler->Step());
    m_pTimeline->SetWindowEnd(m_pRuler->WindowEnd());
    // The list starts at the ruler's top and ends 30 pixels above the bottom, which leaves room
    // for the paging row. It is visible only in list mode, when the ruler and time line are
    // hidden.
    m_pResults->setGeometry(kTreeWidth, h - 240, std::max(w - kTreeWidth, 0), 210);
    // The paging controls are placed around the horizontal centre of the page.
    const int x = w / 2;
    m_pPageText->setGeometry(x - 60, h - 21, 40, 20);
    m_pPrevious->setGeometry(x - 13, h - 27, 50, 25);
    m_pNext->setGeometry(x + 60, h - 27, 50, 25);
    m_pToText->setGeometry(x + 135, h - 21, 25, 20);
    m_pPageNumber->setGeometry(x + 160, h - 25, 30, 20);
    m_pPageLabel->setGeometry(x + 205, h - 21, 42, 20);
    m_pGoto->setGeometry(x + 250, h - 27, 50, 25);
}

void CPlayDlg::resizeEvent(QResizeEvent* e) {
    CPageBase::resizeEvent(e);
    Relayout();
}

void CPlayDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole page is filled first because the opaque-paint attribute leaves no background
    // behind. The bottom 80 pixels, under the paging controls, then get a lighter band.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.fillRect(0, height() - 80, width(), 80, QColor(252, 252, 252));
}

void CPlayDlg::ApplyLanguage() {
    // The tabs, column headers and tooltips that follow get their texts by prompt id, each paired
    // with an English text.
    TranslateWindow(this, QStringLiteral("PLAYDLG"));
    m_pSearchSheet->setTabText(0, PromptText(900106, "Each Day"));
    m_pSearchSheet->setTabText(1, PromptText(900107, "All Files"));
    m_pEachDay->ApplyLanguage();
    m_pAllFiles->ApplyLanguage();
    m_pPlayWnd->ToolBar()->ApplyLanguage();
    const struct {
        int id;
        const char* text;
    } columns[] = {{900108, "Index"},      {900109, "File Name"}, {900110, "File Type"},
                   {900111, "Start Time"}, {900112, "Duration"},  {900113, "File Path"}};
    // Six entries, in the order the columns were inserted, so entry i renames column i.
    for (int i = 0; i < 6; ++i) {
        m_pResults->headerItem()->setText(i, PromptText(columns[i].id, columns[i].text));
    }
    m_pPrevious->SetTooltipText(PromptText(900136, "Previous"));
    m_pNext->SetTooltipText(PromptText(900137, "Next"));
    m_pGoto->SetTooltipText(PromptText(900138, "Goto"));
    // Group names are set last, after every child page and the toolbar have their texts.
    RelabelGroups();
}

void CPlayDlg::OnActivated() {
    // Coming back to the page re-activates whichever search tab is current, just as switching tabs
    // does.
    if (m_pSearchSheet->currentIndex() == 1) {
        m_pAllFiles->OnSetActive();
    } else {
        m_pEachDay->OnSetActive();
    }
}

void CPlayDlg::hideEvent(QHideEvent* e) {
    // Leaving the page pauses a playing file and gives the sound back to the live view.
    CPageBase::hideEvent(e);
    m_pPlayWnd->PauseForPageLeave();
    // Both flags are cleared as well as pausing, so code outside the page sees playback and its
    // audio as stopped.
    g_bPlaybackRunning = 0;
    g_bPlaybackAudio = 0;
    // Digital zoom is turned off in the video window and the shared zoom factor is set back to
    // 1.0, so the next playback starts unzoomed.
    m_pPlayWnd->Video()->SetPlayZoom(false);
    live::g_dPlayZoom = 1.0;
}
