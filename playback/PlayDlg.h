// The Playback page: the device tree with check boxes over the two search pages, the playback
// window, and under it either the time ruler with the eight-row time line (Each Day) or the paged
// result list (All Files). It owns the searches, the result set and its paging, playing a result
// row and continuing through the list, copying out and deleting recordings. GUI thread only; the
// searches run synchronously under the wait cursor.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "playback/RecordSearch.h"
#include "shell/Pages.h"

class CAllFilesPage;
class CEachDayPage;
class CFilterEdit;
class CPlayWindowDlg;
class CReportListCtrl;
class CTimeRulerCtrl;
class CTimelineListCtrl;
class QGroupBox;
class QLabel;
class CImageButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
struct PlayRequest;

class CPlayDlg : public CPlaybackPageBase {
    Q_OBJECT
public:
    explicit CPlayDlg(QWidget* parent = nullptr);
    ~CPlayDlg() override;

    // From the view.
    void UpdateCameraItem(int kind, int cameraId) override;
    void AddGroupItem(int groupId) override;
    void DeleteGroupItem(int groupId) override;
    void RenameGroupItem(int groupId) override;
    // Every group item's name again, in the chosen language.
    void RelabelGroups();
    void ApplyLanguage() override;
    void OnActivated() override;

    // Searches (through the view from the search pages and the open-folder bar).
    int CheckCameraSelected() override;
    int SearchDay(int typeIndex, const QString& day, const QString& day8) override;
    void SearchRange(const QString& root, int y1, int m1, int d1, int y2, int m2, int d2,
                     const QString& startTime, const QString& endTime, int typeIndex) override;
    void OpenFile(const QString& path, const QString& name) override;
    void OpenFolder(const QString& pattern, const QString& folder) override;
    void PlaySingleFile(const QString& path, const QString& name) override;
    void ClearResults() override;
    void ShowTimelineMode() override;
    void ShowListMode() override;

    // From the playback window.
    void PlayNextInList();
    void PlayPreviousRow();
    void PlayNextRow();
    void InvalidateResults();

    // Paging and the result list's commands.
    void OnNextPage();
    void OnPreviousPage();
    void OnGotoPage();
    void DownloadSelected();
    void DeleteSelectedFiles();
    // The Delete key on the time line: every recording of the selected rows, with the same checks.
    void DeleteTimelineFiles();

    // Device Information of a camera, when the device pages are plugged in.
    using DeviceInfoOpener = std::function<void(QWidget* parent, int cameraId)>;
    static void SetDeviceInfoOpener(DeviceInfoOpener opener);
    void OnTreeMenu(const QPoint& pos);

    // Recording roots searched by the day and range searches ("recorddir").
    static std::vector<std::string> RecordRoots();

    QTreeWidget* DeviceTree() const { return m_pTree; }
    QTreeWidgetItem* FindCameraItem(int cameraId) const;
    CTimelineListCtrl* Timeline() const { return m_pTimeline; }
    CTimeRulerCtrl* Ruler() const { return m_pRuler; }
    CReportListCtrl* Results() const { return m_pResults; }
    CPlayWindowDlg* PlayWindow() const { return m_pPlayWnd; }
    QTabWidget* SearchSheet() const { return m_pSearchSheet; }
    CEachDayPage* EachDayPage() const { return m_pEachDay; }
    CAllFilesPage* AllFilesPage() const { return m_pAllFiles; }
    QLabel* PageCounter() const { return m_pPageText; }
    CImageButton* NextPageButton() const { return m_pNext; }
    CImageButton* PreviousPageButton() const { return m_pPrevious; }
    CImageButton* GotoButton() const { return m_pGoto; }
    CFilterEdit* PageNumberEdit() const { return m_pPageNumber; }
    const std::vector<SearchResultEntry>& ResultSet() const { return m_Results; }
    int CurrentPage() const { return m_nCurrentPage; }
    int PageCount() const { return m_nPageCount; }
    int PlayingRow() const { return m_nPlayingRow; }
    bool SingleFile() const { return m_bSingleFile; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // Deletes one recording unless it is being played or still written; whether it is gone.
    bool DeleteRecording(const QString& path);
    // A deleted recording leaves the result set and the time line.
    void ForgetRecording(const QString& path);
    // A listed recording as it is now: one that was being written and has been closed since the
    // search takes its finished name and length in the time line and the result list. False when
    // it is gone, which is said.
    bool CurrentRecording(std::string* path, std::string* name);
    // The current page built again after results went.
    void RefreshPage();
    void BuildDeviceTree();
    QTreeWidgetItem* AddCameraItem(QTreeWidgetItem* group, int cameraId);
    QTreeWidgetItem* FindGroupItem(int groupId) const;
    std::vector<int> CheckedCameras() const;
    void Relayout();
    void ApplyPageRule();
    void BuildPage(int page);
    void SetPageText();
    void PlayRow(int row);
    void OnResultDoubleClick();
    void OnResultMenu(const QPoint& pos);
    void OnPlaySegment(const PlayRequest& request);
    void OnRulerZoom(int level);
    void OnRulerWindow(int windowEnd);
    void OnTimelineWheel(int delta);
    void OnTimelineEnd();
    void SetListControlsVisible(bool list);

    QTreeWidget* m_pTree = nullptr;
    QGroupBox* m_pGroupBox = nullptr;
    QTabWidget* m_pSearchSheet = nullptr;
    CEachDayPage* m_pEachDay = nullptr;
    CAllFilesPage* m_pAllFiles = nullptr;
    CPlayWindowDlg* m_pPlayWnd = nullptr;
    CTimeRulerCtrl* m_pRuler = nullptr;
    CTimelineListCtrl* m_pTimeline = nullptr;
    CReportListCtrl* m_pResults = nullptr;
    CImageButton* m_pPrevious = nullptr;
    CImageButton* m_pNext = nullptr;
    CImageButton* m_pGoto = nullptr;
    QLabel* m_pPageText = nullptr;
    QLabel* m_pToText = nullptr;
    QLabel* m_pPageLabel = nullptr;
    CFilterEdit* m_pPageNumber = nullptr;

    std::vector<SearchResultEntry> m_Results;
    int m_nPageCount = 0;
    int m_nCurrentPage = 0;
    int m_nPlayingRow = -1;
    bool m_bSingleFile = false;
    bool m_bListMode = false;
};
