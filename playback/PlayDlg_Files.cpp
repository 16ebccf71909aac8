// The Playback page: downloading and deleting recordings.
#include "playback/PlayDlg.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>
#include <filesystem>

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

void CPlayDlg::OnResultMenu(const QPoint& pos) {
    QMenu menu(this);
    // Both actions are disabled while nothing is selected. A dismissed menu returns null, which
    // matches neither branch.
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
    // Only the first selected row is copied out, even when several rows are selected.
    const int row = m_pResults->GetNextSelectedItem(-1);
    if (row < 0) {
        return;
    }
    const QString source = m_pResults->GetItemText(row, 5);
    // Column 1, the file name, is offered as the name to save under; an empty answer means the
    // dialog was cancelled.
    const QString target = ChooseSaveFile(window(), m_pResults->GetItemText(row, 1));
    if (target.isEmpty()) {
        return;
    }
    // The dialog has asked before overwriting; a copy onto the source itself is refused.
    bool ok = QFileInfo(source).canonicalFilePath() != QFileInfo(target).canonicalFilePath();
    if (ok && QFile::exists(target)) {
        // QFile::copy does not overwrite an existing file, so the target is removed first.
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
    // Rows are gathered before any deletion. The list is rebuilt only by RefreshPage after the
    // loop, so column 5 still reads the same rows throughout.
    for (int r = m_pResults->GetNextSelectedItem(-1); r >= 0; r = m_pResults->GetNextSelectedItem(r)) {
        rows.push_back(r);
    }
    bool failed = false;
    int lastRow = 0;
    for (int r : rows) {
        const QString path = m_pResults->GetItemText(r, 5);
        lastRow = r;
        // A recording that cannot be deleted stays in the result set and the time line; the
        // failure is reported once, at the end.
        if (!DeleteRecording(path)) {
            failed = true;
            continue;
        }
        ForgetRecording(path);
    }
    RefreshPage();
    if (m_pResults->GetItemCount() > 0) {
        // Selection moves to the last handled row, or to the page's last row if the page got
        // shorter. Counting from 0, deleting rows 3 and 4 of a five-row final page leaves three
        // rows and selects row 2.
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
        // Paths are compared without regard to case.
        return QString::fromStdString(p).compare(path, Qt::CaseInsensitive) == 0;
    };
    const auto it = std::find_if(m_Results.begin(), m_Results.end(),
                                 [&](const SearchResultEntry& e) { return same(e.path); });
    if (it != m_Results.end()) {
        // Only the first matching entry is removed from the result set.
        m_Results.erase(it);
    }
    // The same file may be a bar of the time line too.
    for (int r = 0; r < kTimelineRows; ++r) {
        std::vector<RecordFileEntry> files = m_pTimeline->RowFiles(r);
        const auto gone = std::remove_if(files.begin(), files.end(),
                                         [&](const RecordFileEntry& f) { return same(f.path); });
        // A row is written back only when it lost a file.
        if (gone != files.end()) {
            files.erase(gone, files.end());
            m_pTimeline->SetRowFiles(r, std::move(files));
        }
    }
}

void CPlayDlg::RefreshPage() {
    // The counters follow what is left; the current page never lies beyond the last one.
    m_nPageCount = PageCountOf(static_cast<int>(m_Results.size()));
    // Example: on page 3, when the count falls to 2, page 2 is built. With a count of 0 the min
    // gives page 0, for which BuildPage lists nothing.
    m_nCurrentPage = std::min(std::max(m_nCurrentPage, 1), m_nPageCount);
    BuildPage(m_nCurrentPage);
}

bool CPlayDlg::DeleteRecording(const QString& path) {
    const std::string p = path.toStdString();
    // The file being played and a recording still being written are never deleted.
    const bool playing = m_pPlayWnd->IsPlaying() && m_pPlayWnd->PlayingPath() == p;
    const bool recording = IsRecordingStillWritten(QFileInfo(path).fileName().toStdString());
    std::error_code ec;
    // remove reports errors through ec instead of throwing. A file that is already missing counts
    // as deleted, because exists then returns false, so it is still dropped from the lists.
    return !playing && !recording && (std::filesystem::remove(p, ec) || !std::filesystem::exists(p));
}

void CPlayDlg::DeleteTimelineFiles() {
    if (CheckUserRights(this) != 1) {
        return;
    }
    bool any = false;
    for (int r = 0; r < kTimelineRows; ++r) {
        // any becomes true once a selected row holds at least one file; the short circuit then
        // skips the checks for later rows.
        any = any || (m_pTimeline->IsRowSelected(r) && !m_pTimeline->RowFiles(r).empty());
    }
    if (!any) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    if (ShowPrompt(this, PromptText(300001, "Are you sure to delete these items?"), true) != 1) {
        return;
    }
    // Paths are copied out first because ForgetRecording rewrites the rows' file lists while the
    // deletions run.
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
    // Unlike the list delete, no row is re-selected afterwards.
    RefreshPage();
    if (failed) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
    }
}
