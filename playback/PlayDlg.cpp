#include "playback/PlayDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <ctime>
#include <filesystem>

#include "app/common/RecordRoot.h"
#include "app/controls/Edits.h"
#include "app/controls/ImageButton.h"
#include "app/controls/Prompt.h"
#include "app/controls/ReportListCtrl.h"
#include "app/controls/Resources.h"
#include "app/db/Db.h"
#include "app/db/ParamKeys.h"
#include "app/lang/Language.h"
#include "app/services/Globals.h"
#include "app/shell/MainFrame.h"
#include "live/DeviceTreeItems.h"
#include "live/LiveGlobals.h"
#include "live/VideoWnd.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "playback/PlaybackDialogs.h"
#include "playback/PlaybackGlobals.h"
#include "playback/PlaybackTree.h"
#include "playback/RecordNames.h"
#include "playback/SearchPages.h"
#include "playback/TimeRulerCtrl.h"
#include "playback/TimelineListCtrl.h"
#include "users/rights/UserRights.h"

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kIsCameraRole = Qt::UserRole + 1;
constexpr int kTreeWidth = 260;

QString TypeText(int type) {
    const int id = TypeTextId(type);
    return id == 0 ? QString() : PromptText(id, type == 1 ? "Manual" : type == 2 ? "Motion" : "Schedule");
}

// Wait cursor for the length of a synchronous search.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QIcon StatusIcon(const char* status) {
    return live::DeviceTreeIcon(live::DeviceTreeImage(status));
}

CPlayDlg::UrlOpener& Opener() {
    static CPlayDlg::UrlOpener o = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return o;
}

CPlayDlg::DeviceInfoOpener& InfoOpener() {
    static CPlayDlg::DeviceInfoOpener o;
    return o;
}

}  // namespace

void CPlayDlg::SetUrlOpener(UrlOpener opener) {
    Opener() = opener ? std::move(opener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void CPlayDlg::SetDeviceInfoOpener(DeviceInfoOpener opener) {
    InfoOpener() = std::move(opener);
}

CPlayDlg::CPlayDlg(QWidget* parent) : CPlaybackPageBase(parent) {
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

    BuildDeviceTree();
    ApplyLanguage();
    ShowTimelineMode();
    Relayout();
}

CPlayDlg::~CPlayDlg() {
    m_pPlayWnd->StopPlay();
}

// ---- device tree ----

QTreeWidgetItem* CPlayDlg::AddCameraItem(QTreeWidgetItem* group, int cameraId) {
    CameraRecord row{};
    if (DbGetCameraById(cameraId, &row) != 0) {
        return nullptr;
    }
    DeviceRecord device{};
    DbGetDeviceByCameraId(cameraId, &device);
    auto* item = new QTreeWidgetItem(group);
    item->setText(0, QString::fromUtf8(device.name));
    item->setData(0, kIdRole, cameraId);
    item->setData(0, kIsCameraRole, true);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setIcon(0, StatusIcon(std::strcmp(row.status, "2") == 0 ? "1" : row.status));
    return item;
}

void CPlayDlg::BuildDeviceTree() {
    m_pTree->clear();
    GroupRecord* groups = nullptr;
    int groupCount = 0;
    if (DbGetGroups(&groups, &groupCount) != 0) {
        return;
    }
    for (int g = 0; g < groupCount; ++g) {
        AddGroupItem(groups[g].id);
        QTreeWidgetItem* groupItem = FindGroupItem(groups[g].id);
        int* ids = nullptr;
        int idCount = 0;
        if (DbGetGroupCameraIds(groups[g].id, &ids, &idCount) == 0) {
            for (int k = 0; k < idCount; ++k) {
                AddCameraItem(groupItem, ids[k]);
            }
            delete[] ids;
        }
        groupItem->setExpanded(true);
    }
    delete[] groups;
}

QTreeWidgetItem* CPlayDlg::FindGroupItem(int groupId) const {
    return live::FindGroupItem(m_pTree, groupId, kIdRole);
}

QTreeWidgetItem* CPlayDlg::FindCameraItem(int cameraId) const {
    return live::FindCameraItem(m_pTree, cameraId, kIdRole);
}

void CPlayDlg::AddGroupItem(int groupId) {
    GroupRecord group{};
    if (DbGetGroupById(groupId, &group) != 0 || FindGroupItem(groupId) != nullptr) {
        return;
    }
    auto* item = new QTreeWidgetItem(m_pTree);
    item->setText(0, QString::fromUtf8(group.name));
    item->setData(0, kIdRole, groupId);
    item->setData(0, kIsCameraRole, false);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setExpanded(true);
}

void CPlayDlg::DeleteGroupItem(int groupId) {
    delete FindGroupItem(groupId);
}

void CPlayDlg::RenameGroupItem(int groupId) {
    live::RenameGroupItems(m_pTree, groupId, kIdRole);
}

void CPlayDlg::UpdateCameraItem(int kind, int cameraId) {
    switch (kind) {
        case 0: {
            int groupId = -1;
            DbGetCameraGroupId(cameraId, &groupId);
            if (QTreeWidgetItem* g = FindGroupItem(groupId);
                g != nullptr && FindCameraItem(cameraId) == nullptr) {
                AddCameraItem(g, cameraId);
            }
            break;
        }
        case 1:
            delete FindCameraItem(cameraId);
            break;
        case 2: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            live::CameraChange change;
            if (!live::ReadCameraChange(item, cameraId, kIdRole, &change)) {
                return;
            }
            const CameraRecord& row = change.row;
            const DeviceRecord& device = change.device;
            if (change.groupChanged) {
                const Qt::CheckState check = item->checkState(0);
                delete item;
                if (QTreeWidgetItem* g = FindGroupItem(change.groupId)) {
                    if (QTreeWidgetItem* moved = AddCameraItem(g, cameraId)) {
                        moved->setCheckState(0, check);
                    }
                }
            } else {
                item->setText(0, QString::fromUtf8(device.name));
                item->setIcon(0, StatusIcon(std::strcmp(row.status, "0") != 0 ? "1" : "0"));
            }
            break;
        }
        case 4: {
            QTreeWidgetItem* item = FindCameraItem(cameraId);
            CameraRecord row{};
            if (item != nullptr && DbGetCameraById(cameraId, &row) == 0) {
                item->setIcon(0, StatusIcon(row.status));
            }
            break;
        }
        default:
            break;
    }
}

std::vector<int> CPlayDlg::CheckedCameras() const {
    std::vector<int> ids;
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = m_pTree->topLevelItem(i);
        for (int k = 0; k < g->childCount(); ++k) {
            QTreeWidgetItem* c = g->child(k);
            if (c->data(0, kIsCameraRole).toBool() && c->checkState(0) == Qt::Checked) {
                ids.push_back(c->data(0, kIdRole).toInt());
            }
        }
    }
    return ids;
}

void CPlayDlg::OnTreeMenu(const QPoint& pos) {
    QTreeWidgetItem* item = m_pTree->itemAt(pos);
    const bool onCamera = item != nullptr && item->data(0, kIsCameraRole).toBool();
    QMenu menu(this);
    auto add = [&menu](unsigned id, const char* text) {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setProperty("cmdId", id);
        return a;
    };
    // Device settings and search are the main window's dialogs (with its rights check).
    auto* frame = qobject_cast<CMainFrame*>(window());
    auto frameHas = [frame](int id) {
        QAction* a = frame != nullptr ? frame->Action(id) : nullptr;
        return a != nullptr && a->isEnabled();
    };
    QAction* settings = add(32812, "&Device Settings");
    settings->setEnabled(frameHas(ID_DEVICE_MANAGER));
    QAction* search = add(32836, "&Search Device");
    search->setEnabled(frameHas(ID_SEARCH_DEVICE));
    QAction* info = nullptr;
    QAction* web = nullptr;
    CameraRecord row{};
    const int cameraId = onCamera ? item->data(0, kIdRole).toInt() : 0;
    if (onCamera && DbGetCameraById(cameraId, &row) == 0) {
        menu.addSeparator();
        info = add(32842, "&Device Information");
        info->setEnabled(static_cast<bool>(InfoOpener()));
        web = add(32841, "&Browsing Web");
        web->setEnabled(std::strcmp(row.type, "1") != 0 && std::strcmp(row.type, "3") != 0);
    }
    TranslateMenu(&menu, QStringLiteral("LIVEDEVICEPOPMENU"));
    QAction* chosen = menu.exec(m_pTree->viewport()->mapToGlobal(pos));
    if (chosen == nullptr) {
        m_pTree->viewport()->update();
    } else if (chosen == settings) {
        frame->OnCommand(ID_DEVICE_MANAGER);
    } else if (chosen == search) {
        frame->OnCommand(ID_SEARCH_DEVICE);
    } else if (chosen == info) {
        InfoOpener()(this, cameraId);
    } else if (chosen == web) {
        // The address from the settings becomes the host of an http URL, never anything else.
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QString::fromUtf8(row.ip), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || !Opener()(url)) {
            ShowPrompt(this, PromptText(900064, "Failed!"));
        }
    }
}

// ---- searches ----

std::vector<std::string> CPlayDlg::RecordRoots() {
    char value[1024] = {};
    DbGetParamString(value, sizeof value, kParamRecordDir, kParamDefaultRecordDir);
    return RecordRootsFromParam(value);
}

int CPlayDlg::CheckCameraSelected() {
    if (!CheckedCameras().empty()) {
        return 1;
    }
    ShowPrompt(this, PromptText(500005, "Please Select a Camera."));
    return 0;
}

int CPlayDlg::SearchDay(int typeIndex, const QString& day, const QString& day8) {
    if (CheckCameraSelected() == 0) {
        return 0;
    }
    WaitCursor wait;
    m_pPlayWnd->StopPlay();
    m_pTimeline->ResetRows();
    const std::vector<std::string> roots = RecordRoots();
    const std::string dayText = day.toStdString(), day8Text = day8.toStdString();
    const std::time_t now = std::time(nullptr);
    int row = 0;
    // At most eight cameras get a row; a camera without folders keeps its numbered empty row.
    for (int id : CheckedCameras()) {
        if (row >= kTimelineRows) {
            break;
        }
        std::vector<RecordFileEntry> files;
        bool labelled = false;
        for (const std::string& root : roots) {
            for (const std::string& folder : FindCameraFolders(root, id)) {
                if (!labelled) {
                    DeviceRecord device{};
                    DbGetDeviceByCameraId(id, &device);
                    m_pTimeline->SetRowLabel(row, QStringLiteral("%1:%2").arg(row + 1).arg(
                                                      QString::fromUtf8(device.name).left(63)));
                    labelled = true;
                }
                CollectDayFiles(folder, dayText, day8Text, id, typeIndex, now, files);
            }
        }
        m_pTimeline->SetRowFiles(row, std::move(files));
        ++row;
    }
    m_pPlayWnd->HidePlayTexts();
    m_pPlayWnd->ToolBar()->SetInitialState();
    return 1;
}

void CPlayDlg::SearchRange(const QString& root, int y1, int m1, int d1, int y2, int m2, int d2,
                           const QString& startTime, const QString& endTime, int typeIndex) {
    WaitCursor wait;
    m_bSingleFile = false;
    RangeQuery q;
    q.fromDay = y1 * 10000 + m1 * 100 + d1;
    q.toDay = y2 * 10000 + m2 * 100 + d2;
    q.startTime = startTime.toInt();
    q.endTime = endTime.toInt();
    q.typeIndex = typeIndex;
    const std::string rootText = root.toStdString();
    for (int id : CheckedCameras()) {
        if (static_cast<int>(m_Results.size()) > kMaxResults) {
            break;
        }
        SearchCameraRange(rootText, id, q, m_Results);
    }
    m_pPlayWnd->HidePlayTexts();
    m_pPlayWnd->ToolBar()->SetInitialState();
    ApplyPageRule();
}

void CPlayDlg::OpenFile(const QString& path, const QString& name) {
    m_bSingleFile = true;
    m_Results.clear();
    m_Results.push_back(EntryForFile(path.toStdString(), name.toStdString(), 0));
    m_nCurrentPage = 1;
    m_nPageCount = 1;
    BuildPage(1);
    m_nPlayingRow = 0;
    m_pPlayWnd->PlayListFile(path.toStdString(), name.toStdString());
    m_pPlayWnd->ToolBar()->m_bFileActive = true;
}

void CPlayDlg::OpenFolder(const QString& pattern, const QString& folder) {
    Q_UNUSED(pattern);
    WaitCursor wait;
    CollectFolder(folder.toStdString(), m_Results);
    ApplyPageRule();
    m_pPlayWnd->ToolBar()->SetInitialState();
}

void CPlayDlg::PlaySingleFile(const QString& path, const QString& name) {
    m_bSingleFile = true;
    m_pPlayWnd->PlayListFile(path.toStdString(), name.toStdString());
}

void CPlayDlg::ClearResults() {
    m_Results.clear();
    m_pTimeline->ClearPlayingFlags();
    m_pResults->DeleteAllItems();
    m_pPlayWnd->StopPlay();
    m_pPageNumber->clear();
    m_nCurrentPage = 0;
    m_nPageCount = 0;
    m_nPlayingRow = -1;
    SetPageText();
}

// ---- paging ----

void CPlayDlg::ApplyPageRule() {
    m_nPageCount = PageCountOf(static_cast<int>(m_Results.size()));
    m_nCurrentPage = m_Results.empty() ? 0 : 1;
    BuildPage(m_nCurrentPage);
}

void CPlayDlg::SetPageText() {
    m_pPageText->setText(QStringLiteral("%1/%2").arg(m_nCurrentPage).arg(m_nPageCount));
}

void CPlayDlg::BuildPage(int page) {
    m_pResults->setUpdatesEnabled(false);
    m_pResults->DeleteAllItems();
    const int first = (page - 1) * kPageRows;
    for (int i = std::max(first, 0);
         page > 0 && i < first + kPageRows && i < static_cast<int>(m_Results.size()); ++i) {
        const SearchResultEntry& e = m_Results[size_t(i)];
        const int row = m_pResults->InsertItemEx(m_pResults->GetItemCount(), QString::number(i + 1));
        m_pResults->SetItemTextEx(row, 1, QString::fromStdString(e.name));
        m_pResults->SetItemTextEx(row, 2, TypeText(e.type));
        m_pResults->SetItemTextEx(row, 3, QString::fromStdString(e.start));
        m_pResults->SetItemTextEx(row, 4, QString::fromStdString(e.durationText));
        m_pResults->SetItemTextEx(row, 5, QString::fromStdString(e.path));
    }
    m_pResults->setUpdatesEnabled(true);
    SetPageText();
}

void CPlayDlg::OnNextPage() {
    if (m_nCurrentPage >= m_nPageCount) {
        return;
    }
    BuildPage(++m_nCurrentPage);
}

void CPlayDlg::OnPreviousPage() {
    if (m_nCurrentPage < 2) {
        return;
    }
    BuildPage(--m_nCurrentPage);
}

void CPlayDlg::OnGotoPage() {
    const int n = m_pPageNumber->text().toInt();
    if (n == 0 || n == m_nCurrentPage) {
        return;
    }
    if (n > m_nPageCount || n < 1) {
        ShowPrompt(this, PromptText(900121, "The number is invalid!"));
        return;
    }
    m_nCurrentPage = n;
    BuildPage(n);
}

// ---- playing rows ----

void CPlayDlg::PlayRow(int row) {
    m_nPlayingRow = row;
    m_pPlayWnd->PlayListFile(m_pResults->GetItemText(row, 5).left(519).toStdString(),
                             m_pResults->GetItemText(row, 1).left(519).toStdString());
}

void CPlayDlg::OnResultDoubleClick() {
    const int row = m_pResults->GetNextSelectedItem(-1);
    if (row < 0) {
        return;
    }
    m_bSingleFile = false;
    m_pPlayWnd->Video()->SetPlayZoom(false);
    live::g_dPlayZoom = 1.0;
    PlayRow(row);
    m_pResults->viewport()->update();
    m_pPlayWnd->ToolBar()->m_bFileActive = true;
}

void CPlayDlg::PlayNextInList() {
    g_bTimelineEnded = 0;
    if (g_bListMode && !m_bSingleFile && m_nPlayingRow + 1 < m_pResults->GetItemCount()) {
        PlayRow(m_nPlayingRow + 1);
        return;
    }
    m_pPlayWnd->StopPlay();
    m_pPlayWnd->ToolBar()->m_bFileActive = true;
    g_bTimelineEnded = 1;
    m_pPlayWnd->ToolBar()->SetEndedState();
    m_pPlayWnd->ToolBar()->m_bFileActive = false;
}

void CPlayDlg::PlayPreviousRow() {
    g_bNoFileChange = 0;
    if (m_bSingleFile) {
        g_bNoFileChange = 1;
        return;
    }
    if (m_nPlayingRow - 1 < 0) {
        m_nPlayingRow = 0;
        ShowPrompt(this, PromptText(900066, "The first file."));
        g_bNoFileChange = 1;
        return;
    }
    PlayRow(m_nPlayingRow - 1);
}

void CPlayDlg::PlayNextRow() {
    g_bNoFileChange = 0;
    if (m_bSingleFile) {
        g_bNoFileChange = 1;
        return;
    }
    if (m_nPlayingRow + 1 >= m_pResults->GetItemCount()) {
        m_nPlayingRow = std::max(m_pResults->GetItemCount() - 1, 0);
        ShowPrompt(this, PromptText(900067, "The last file."));
        g_bNoFileChange = 1;
        return;
    }
    PlayRow(m_nPlayingRow + 1);
}

void CPlayDlg::InvalidateResults() {
    m_pResults->viewport()->update();
}

// ---- download and delete ----

void CPlayDlg::OnResultMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* download = menu.addAction(PromptText(32853, "&Download"));
    QAction* remove = menu.addAction(PromptText(32862, "De&lete"));
    const bool selected = m_pResults->GetSelectedCount() > 0;
    download->setEnabled(selected);
    remove->setEnabled(selected);
    QAction* chosen = menu.exec(m_pResults->viewport()->mapToGlobal(pos));
    if (chosen == download) {
        DownloadSelected();
    } else if (chosen == remove) {
        DeleteSelectedFiles();
    }
    m_pResults->viewport()->update();
}

void CPlayDlg::DownloadSelected() {
    const int row = m_pResults->GetNextSelectedItem(-1);
    if (row < 0) {
        return;
    }
    const QString source = m_pResults->GetItemText(row, 5);
    const QString target = ChooseSaveFile(window(), m_pResults->GetItemText(row, 1));
    if (target.isEmpty()) {
        return;
    }
    // The dialog has asked before overwriting; a copy onto the source itself is refused.
    bool ok = QFileInfo(source).canonicalFilePath() != QFileInfo(target).canonicalFilePath();
    if (ok && QFile::exists(target)) {
        ok = QFile::remove(target);
    }
    if (!ok || !QFile::copy(source, target)) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
    }
}

void CPlayDlg::DeleteSelectedFiles() {
    if (CheckUserRights(this) != 1) {
        return;
    }
    if (m_pResults->GetItemCount() == 0 || m_pResults->GetSelectedCount() == 0) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    if (ShowPrompt(this, PromptText(300001, "Are you sure to delete these items?"), true) != 1) {
        return;
    }
    std::vector<int> rows;
    for (int r = m_pResults->GetNextSelectedItem(-1); r >= 0; r = m_pResults->GetNextSelectedItem(r)) {
        rows.push_back(r);
    }
    bool failed = false;
    int lastRow = 0;
    for (int r : rows) {
        const QString path = m_pResults->GetItemText(r, 5);
        lastRow = r;
        if (!DeleteRecording(path)) {
            failed = true;
            continue;
        }
        ForgetRecording(path);
    }
    RefreshPage();
    if (m_pResults->GetItemCount() > 0) {
        const int row = std::min(lastRow, m_pResults->GetItemCount() - 1);
        m_pResults->scrollToItem(m_pResults->topLevelItem(row));
        m_pResults->setFocus();
        m_pResults->SetItemSelected(row, true);
    }
    if (failed) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
    }
}

void CPlayDlg::ForgetRecording(const QString& path) {
    const auto same = [&path](const std::string& p) {
        return QString::fromStdString(p).compare(path, Qt::CaseInsensitive) == 0;
    };
    const auto it = std::find_if(m_Results.begin(), m_Results.end(),
                                 [&](const SearchResultEntry& e) { return same(e.path); });
    if (it != m_Results.end()) {
        m_Results.erase(it);
    }
    // The same file may be a bar of the time line too.
    for (int r = 0; r < kTimelineRows; ++r) {
        std::vector<RecordFileEntry> files = m_pTimeline->RowFiles(r);
        const auto gone = std::remove_if(files.begin(), files.end(),
                                         [&](const RecordFileEntry& f) { return same(f.path); });
        if (gone != files.end()) {
            files.erase(gone, files.end());
            m_pTimeline->SetRowFiles(r, std::move(files));
        }
    }
}

void CPlayDlg::RefreshPage() {
    // The counters follow what is left; the current page never lies beyond the last one.
    m_nPageCount = PageCountOf(static_cast<int>(m_Results.size()));
    m_nCurrentPage = std::min(std::max(m_nCurrentPage, 1), m_nPageCount);
    BuildPage(m_nCurrentPage);
}

bool CPlayDlg::DeleteRecording(const QString& path) {
    const std::string p = path.toStdString();
    // The file being played and a recording still being written are never deleted.
    const bool playing = m_pPlayWnd->IsPlaying() && m_pPlayWnd->PlayingPath() == p;
    const bool recording = IsUnfinishedRecordName(QFileInfo(path).fileName().toStdString());
    std::error_code ec;
    return !playing && !recording && (std::filesystem::remove(p, ec) || !std::filesystem::exists(p));
}

void CPlayDlg::DeleteTimelineFiles() {
    if (CheckUserRights(this) != 1) {
        return;
    }
    bool any = false;
    for (int r = 0; r < kTimelineRows; ++r) {
        any = any || (m_pTimeline->IsRowSelected(r) && !m_pTimeline->RowFiles(r).empty());
    }
    if (!any) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    if (ShowPrompt(this, PromptText(300001, "Are you sure to delete these items?"), true) != 1) {
        return;
    }
    std::vector<QString> paths;
    for (int r = 0; r < kTimelineRows; ++r) {
        if (m_pTimeline->IsRowSelected(r)) {
            for (const RecordFileEntry& f : m_pTimeline->RowFiles(r)) {
                paths.push_back(QString::fromStdString(f.path));
            }
        }
    }
    bool failed = false;
    for (const QString& path : paths) {
        if (DeleteRecording(path)) {
            ForgetRecording(path);
        } else {
            failed = true;
        }
    }
    RefreshPage();
    if (failed) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
    }
}

// ---- time line ----

void CPlayDlg::OnPlaySegment(const PlayRequest& request) {
    m_pPlayWnd->Video()->SetPlayZoom(false);
    live::g_dPlayZoom = 1.0;
    m_pPlayWnd->PlayTimelineFile(request.path, request.offset, request.name);
}

void CPlayDlg::OnRulerZoom(int level) {
    m_pTimeline->SetStep(StepOfLevel(level));
}

void CPlayDlg::OnRulerWindow(int windowEnd) {
    m_pTimeline->SetWindowEnd(windowEnd);
}

void CPlayDlg::OnTimelineWheel(int delta) {
    m_pRuler->WheelFromList(m_pTimeline->WheelX(), delta);
    m_pTimeline->SetStep(m_pRuler->Step());
    m_pTimeline->SetWindowEnd(m_pRuler->WindowEnd());
}

void CPlayDlg::OnTimelineEnd() {
    m_pPlayWnd->StopPlay();
    m_pPlayWnd->ToolBar()->m_bFileActive = true;
    g_bTimelineEnded = 1;
    m_pPlayWnd->ToolBar()->SetEndedState();
    m_pPlayWnd->ToolBar()->m_bFileActive = false;
}

// ---- modes, layout, language ----

void CPlayDlg::SetListControlsVisible(bool list) {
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
    const int w = width(), h = height();
    m_pTree->setGeometry(0, 0, kTreeWidth, h / 2);
    m_pGroupBox->setGeometry(0, h / 2, kTreeWidth, h - h / 2);
    m_pSearchSheet->setGeometry(0, h / 2, kTreeWidth, h - h / 2);
    m_pPlayWnd->setGeometry(kTreeWidth, 0, std::max(w - kTreeWidth, 0), std::max(h - 240, 0));
    m_pRuler->setGeometry(kTreeWidth, h - 240, std::max(w - kTreeWidth, 0), 50);
    m_pRuler->ComputeTicks();
    m_pTimeline->setGeometry(kTreeWidth, h - 190, std::max(w - kTreeWidth, 0), 190);
    m_pTimeline->SetColumnWidths(kAxisLeft, 12 * 6 * m_pRuler->MinorSpacing());
    m_pTimeline->SetStep(m_pRuler->Step());
    m_pTimeline->SetWindowEnd(m_pRuler->WindowEnd());
    m_pResults->setGeometry(kTreeWidth, h - 240, std::max(w - kTreeWidth, 0), 210);
    const int x = w / 2;
    m_pPageText->setGeometry(x - 60, h - 21, 40, 20);
    m_pPrevious->setGeometry(x - 13, h - 27, 50, 25);
    m_pNext->setGeometry(x + 60, h - 27, 50, 25);
    m_pToText->setGeometry(x + 135, h - 21, 25, 20);
    m_pPageNumber->setGeometry(x + 160, h - 25, 30, 20);
    m_pPageLabel->setGeometry(x + 205, h - 21, 30, 20);
    m_pGoto->setGeometry(x + 250, h - 27, 50, 25);
}

void CPlayDlg::resizeEvent(QResizeEvent* e) {
    CPageBase::resizeEvent(e);
    Relayout();
}

void CPlayDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.fillRect(0, height() - 80, width(), 80, QColor(252, 252, 252));
}

void CPlayDlg::ApplyLanguage() {
    TranslateWindow(this, QStringLiteral("PLAYDLG"));
    m_pSearchSheet->setTabText(0, PromptText(900106, "Each Day"));
    m_pSearchSheet->setTabText(1, PromptText(900107, "All Files"));
    m_pEachDay->ApplyLanguage();
    m_pAllFiles->ApplyLanguage();
    const struct {
        int id;
        const char* text;
    } columns[] = {{900108, "Index"},      {900109, "File Name"}, {900110, "File Type"},
                   {900111, "Start Time"}, {900112, "Duration"},  {900113, "File Path"}};
    for (int i = 0; i < 6; ++i) {
        m_pResults->headerItem()->setText(i, PromptText(columns[i].id, columns[i].text));
    }
    m_pPrevious->SetTooltipText(PromptText(900136, "Previous"));
    m_pNext->SetTooltipText(PromptText(900137, "Next"));
    m_pGoto->SetTooltipText(PromptText(900138, "Goto"));
}

void CPlayDlg::OnActivated() {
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
    g_bPlaybackRunning = 0;
    g_bPlaybackAudio = 0;
    m_pPlayWnd->Video()->SetPlayZoom(false);
    live::g_dPlayZoom = 1.0;
}
