// The eight-row time-line list: one row per searched camera, every recording of the searched day
// drawn as a coloured bar at its place in the visible window (green manual, red motion, blue
// schedule). A click on a bar plays that file from the clicked point; when it ends the next file
// of the row follows. Like the program's other lists, a header click sorts the rows by their text,
// Ctrl+A selects every row and the Delete key asks the owner to delete the selected rows'
// recordings. GUI thread only.
#pragma once

#include <QMetaType>
#include <QString>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "playback/RecordSearch.h"
#include "playback/TimelineGeometry.h"

// What a click or a continuation asks the page to play.
struct PlayRequest {
    std::string path;
    int offset = 0;  // seconds into the file
    int duration = 0;
    std::string name;
};
Q_DECLARE_METATYPE(PlayRequest)

class CTimelineListCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTimelineListCtrl(QWidget* parent = nullptr);

    // Rows: eight, labelled "1" to "8" until a search names them.
    void ResetRows();
    void SetRowLabel(int row, const QString& text);
    QString RowLabel(int row) const { return m_Rows[size_t(row)].label; }
    void SetRowFiles(int row, std::vector<RecordFileEntry> files);
    const std::vector<RecordFileEntry>& RowFiles(int row) const { return m_Rows[size_t(row)].files; }
    // The file listed under oldPath becomes `now` wherever it is drawn (a recording closed since
    // the search takes its finished name and length).
    void ReplaceFile(const std::string& oldPath, const RecordFileEntry& now);

    void SetStep(int step);
    void SetWindowEnd(int windowEnd);
    int Step() const { return m_nStep; }
    int WindowEnd() const { return m_nWindowEnd; }
    void SetColumnWidths(int column0, int column1);
    int Column0Width() const { return m_nCol0; }
    int Column1Width() const { return m_nCol1; }
    int HeaderHeight() const;
    int RowHeight() const;
    // Rectangle of a row's axis (column 1) in widget co-ordinates.
    QRect AxisRect(int row) const;

    // Selection and sorting (rows keep their files, playing marker and position when they move).
    bool IsRowSelected(int row) const { return m_Rows[size_t(row)].selected; }
    int SelectedCount() const;
    void SelectAll();
    // Rows by the text of a column (trimmed, without regard to case); column 1 has no text. A
    // column outside the two is ignored.
    void SortByText(int column, bool ascending);
    int SortColumn() const { return m_nSortColumn; }
    bool SortAscending() const { return m_bSortAscending; }
    // Column of the header at x, -1 beyond the two.
    int HeaderColumnAt(int x) const;

    // Playing markers, written by the playback window.
    void ClearPlayingFlags();
    void SetPlayingFlag(int row, bool on);
    bool PlayingFlag(int row) const { return m_Rows[size_t(row)].playing; }
    void SetPlayPosition(int row, int seconds);
    int PlayingRow() const { return m_nPlayingRow; }
    int PlayingStart() const { return m_Cont.playingStart; }
    int WheelX() const { return m_nWheelX; }

    // Continuation when a file ended; next and previous file of the toolbar. Each returns whether
    // no file was started.
    bool PlayNextSegment();
    bool NextFile();
    bool PreviousFile();

signals:
    void playSegment(const PlayRequest& request);
    void timelineWheel(int delta);
    void timelineEnd();
    void columnSorted(bool ascending, int column);
    // The Delete key with at least one row selected.
    void deleteKeyPressed(int selectedCount);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct Row {
        QString label;
        std::vector<RecordFileEntry> files;
        bool playing = false;
        int position = 0;
        bool selected = false;
    };
    int RowAt(int y) const;
    std::vector<int> Starts(int row) const;
    void Play(int row, size_t index, int offset);
    bool StepFile(bool forward);

    std::array<Row, kTimelineRows> m_Rows;
    int m_nStep = 120;
    int m_nWindowEnd = 1440;
    int m_nCol0 = kAxisLeft;
    int m_nCol1 = 600;
    int m_nSortColumn = -1;
    bool m_bSortAscending = false;
    int m_nPlayingRow = -1;
    int m_nWheelX = 0;
    ContinuationState m_Cont;
};
