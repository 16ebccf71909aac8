// The Playback page: searches, result pages, playing rows and the time line.
#include "playback/PlayDlg.h"

#include <QApplication>
#include <algorithm>
#include <ctime>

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
#include "core/common/RecordNames.h"
#include "playback/SearchPages.h"
#include "playback/TimeRulerCtrl.h"
#include "playback/TimelineListCtrl.h"
#include "shell/MainFrame.h"
#include "users/rights/UserRights.h"

namespace {

QString TypeText(int type) {
    // A type without a prompt id gets an empty cell. Otherwise type 1 is paired with "Manual",
    // type 2 with "Motion" and any other type with "Schedule" as its English text.
    const int id = TypeTextId(type);
    return id == 0 ? QString() : PromptText(id, type == 1 ? "Manual" : type == 2 ? "Motion" : "Schedule");
}

// Wait cursor for the length of a synchronous search.
struct WaitCursor {
    // The destructor restores the cursor on every way out of the search, including early returns.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

std::vector<std::string> CPlayDlg::RecordRoots() {
    char value[1024] = {};
    // The directory parameter, or its default, is read into a zeroed 1024-byte buffer and then
    // split into roots by RecordRootsFromParam.
    DbGetParamString(value, sizeof value, kParamRecordDir, kParamDefaultRecordDir);
    return RecordRootsFromParam(value);
}

// Returns 1 when at least one camera is checked, and 0 after a prompt when none is; SearchDay
// stops on 0.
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
    // Playing is stopped and every row is cleared before filling, so no bar from an earlier search
    // remains.
    m_pPlayWnd->StopPlay();
    m_pTimeline->ResetRows();
    const std::vector<std::string> roots = RecordRoots();
    const std::string dayText = day.toStdString(), day8Text = day8.toStdString();
    // One clock reading is shared by every folder, so all files are judged against the same
    // moment.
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
                // The label is set once, at the first folder found. Labels count from 1, so row 0
                // reads "1:" followed by the device name cut to 63 characters.
                if (!labelled) {
                    DeviceRecord device{};
                    DbGetDeviceByCameraId(id, &device);
                    m_pTimeline->SetRowLabel(row, QStringLiteral("%1:%2").arg(row + 1).arg(
                                                      QString::fromUtf8(device.name).left(63)));
                    labelled = true;
                }
                // Files from every root and every folder of the camera are collected into one
                // vector, which becomes the row.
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
    // Hits are appended to whatever m_Results already holds.
    m_bSingleFile = false;
    RangeQuery q;
    // Days are packed as yyyymmdd integers, so a later day always compares greater.
    q.fromDay = y1 * 10000 + m1 * 100 + d1;
    q.toDay = y2 * 10000 + m2 * 100 + d2;
    // toInt yields 0 for an empty or non-numeric time.
    q.startTime = startTime.toInt();
    q.endTime = endTime.toInt();
    q.typeIndex = typeIndex;
    const std::string rootText = root.toStdString();
    for (int id : CheckedCameras()) {
        // The limit is checked only between cameras, so one camera's hits can take the total past
        // kMaxResults.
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
    // The opened file replaces the result set as its only row, on page 1 of 1, and that row is
    // marked as playing.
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
    // Only the folder is used. Its files are appended to the current result set, and paging
    // restarts at page 1.
    Q_UNUSED(pattern);
    WaitCursor wait;
    CollectFolder(folder.toStdString(), m_Results);
    ApplyPageRule();
    m_pPlayWnd->ToolBar()->SetInitialState();
}

void CPlayDlg::PlaySingleFile(const QString& path, const QString& name) {
    // Plays without touching the result set; m_bSingleFile makes the previous and next commands do
    // nothing.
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
    // Page 1 when there is anything to list, page 0 when the set is empty.
    m_nCurrentPage = m_Results.empty() ? 0 : 1;
    BuildPage(m_nCurrentPage);
}

void CPlayDlg::SetPageText() {
    m_pPageText->setText(QStringLiteral("%1/%2").arg(m_nCurrentPage).arg(m_nPageCount));
}

void CPlayDlg::BuildPage(int page) {
    m_pResults->setUpdatesEnabled(false);
    m_pResults->DeleteAllItems();
    // Page 3 starts at entry 2*kPageRows, whose Index cell reads 2*kPageRows+1. Page 0 gives a
    // negative start, and the page > 0 test keeps the list empty.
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
    // toInt gives 0 for an empty box, which is ignored silently, as is the current page. Other
    // numbers outside 1 to the page count are refused with a prompt.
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
    // The row, counted within the current page, becomes the playing row even when its recording
    // turns out to be gone.
    m_nPlayingRow = row;
    std::string path = m_pResults->GetItemText(row, 5).left(519).toStdString();
    std::string name = m_pResults->GetItemText(row, 1).left(519).toStdString();
    if (CurrentRecording(&path, &name)) {
        m_pPlayWnd->PlayListFile(path, name);
    }
}

bool CPlayDlg::CurrentRecording(std::string* path, std::string* name) {
    // ResolveRecordingPath gives "" for a recording that is gone and the same path when nothing
    // changed. It gives another path when a recording that was in progress has since been closed
    // under its final name.
    const std::string now = ResolveRecordingPath(*path);
    if (now.empty()) {
        m_pPlayWnd->StopPlay();
        ShowPrompt(this, PromptText(900172, "The recording is no longer there:") + "\n" +
                             QString::fromStdString(*path));
        return false;
    }
    if (now == *path) {
        return true;
    }
    // The name is the text after the last '/'. With no '/', rfind gives npos, and npos + 1 wraps
    // to 0, so the whole path is taken.
    const std::string nowName = now.substr(now.rfind('/') + 1);
    const std::optional<RecordName> fields = ParseRecordName(nowName);
    // Every result entry with the old path is renamed, including entries on other pages.
    for (SearchResultEntry& e : m_Results) {
        if (e.path == *path) {
            e.path = now;
            e.name = nowName;
            e.duration = fields->duration;
            e.durationText = fields->durationText;
        }
    }
    // The list holds only the rows of the current page, so only those rows are updated here.
    for (int row = 0; row < m_pResults->GetItemCount(); ++row) {
        if (m_pResults->GetItemText(row, 5).toStdString() == *path) {
            m_pResults->SetItemTextEx(row, 1, QString::fromStdString(nowName));
            m_pResults->SetItemTextEx(row, 4, QString::fromStdString(fields->durationText));
            m_pResults->SetItemTextEx(row, 5, QString::fromStdString(now));
        }
    }
    for (int row = 0; row < kTimelineRows; ++row) {
        for (const RecordFileEntry& f : m_pTimeline->RowFiles(row)) {
            if (f.path == *path) {
                RecordFileEntry closed = f;
                closed.path = now;
                closed.name = nowName;
                closed.duration = fields->duration;
                closed.unfinished = false;
                m_pTimeline->ReplaceFile(*path, closed);
                // One replacement per row: the loop leaves the row as soon as ReplaceFile has been
                // called.
                break;
            }
        }
    }
    *path = now;
    *name = nowName;
    return true;
}

void CPlayDlg::OnResultDoubleClick() {
    const int row = m_pResults->GetNextSelectedItem(-1);
    if (row < 0) {
        return;
    }
    m_bSingleFile = false;
    // Each double-click starts unzoomed and leaves single-file mode, so previous and next walk the
    // list again.
    m_pPlayWnd->Video()->SetPlayZoom(false);
    live::g_dPlayZoom = 1.0;
    PlayRow(row);
    m_pResults->viewport()->update();
    m_pPlayWnd->ToolBar()->m_bFileActive = true;
}

void CPlayDlg::PlayNextInList() {
    g_bTimelineEnded = 0;
    // Playback continues only in list mode (the global flag), outside single-file mode, and while
    // a next row exists on the current page; otherwise it ends.
    if (g_bListMode && !m_bSingleFile && m_nPlayingRow + 1 < m_pResults->GetItemCount()) {
        PlayRow(m_nPlayingRow + 1);
        return;
    }
    m_pPlayWnd->StopPlay();
    // m_bFileActive is true only during SetEndedState and false after it, the same sequence
    // OnTimelineEnd uses.
    m_pPlayWnd->ToolBar()->m_bFileActive = true;
    g_bTimelineEnded = 1;
    m_pPlayWnd->ToolBar()->SetEndedState();
    m_pPlayWnd->ToolBar()->m_bFileActive = false;
}

void CPlayDlg::PlayPreviousRow() {
    // g_bNoFileChange is set to 1 on each path that does not call PlayRow, and stays 0 when
    // PlayRow is called.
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
        // Before the prompt, the playing row is clamped to the last row, or to 0 for an empty
        // list.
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

// ---- time line ----

void CPlayDlg::OnPlaySegment(const PlayRequest& request) {
    m_pPlayWnd->Video()->SetPlayZoom(false);
    live::g_dPlayZoom = 1.0;
    std::string path = request.path, name = request.name;
    if (CurrentRecording(&path, &name)) {
        // Time-line bars play from the request's offset into the file, not from its start.
        m_pPlayWnd->PlayTimelineFile(path, request.offset, name);
    }
}

void CPlayDlg::OnRulerZoom(int level) {
    m_pTimeline->SetStep(StepOfLevel(level));
}

void CPlayDlg::OnRulerWindow(int windowEnd) {
    m_pTimeline->SetWindowEnd(windowEnd);
}

void CPlayDlg::OnTimelineWheel(int delta) {
    // The ruler handles the wheel at the time line's pointer position. The time line then copies
    // the ruler's step and window end, so the two stay aligned.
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
