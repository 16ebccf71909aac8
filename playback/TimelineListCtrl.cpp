/*
 * Draws the eight rows and turns clicks into play requests: paintEvent and the click hit test both
 * place bars with DrawnBar from the same step, window end and column widths, so only drawn bars
 * can be clicked. A click resets m_Cont and remembers the row; PlayNextSegment, NextFile and
 * PreviousFile then walk that row's starts through NextSegmentIndex or NeighbourFileIndex, each
 * emitting playSegment through Play. The control never zooms itself: the wheel records its x and
 * emits timelineWheel, and the window changes only through SetStep and SetWindowEnd. Sorting moves
 * whole rows and follows the playing row to its new place.
 */
#include "playback/TimelineListCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "core/controls/Prompt.h"

namespace {
QColor BarColour(int type) {
    // Type 1 green, 2 red, any other blue.
    return type == 1 ? QColor(0, 255, 0) : (type == 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
}
}  // namespace

CTimelineListCtrl::CTimelineListCtrl(QWidget* parent) : QWidget(parent) {
    // paintEvent fills every pixel itself, so Qt need not clear the background first; mouse
    // tracking delivers tool-tip moves without a button held.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Click focus lets Delete and Ctrl+A reach keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
    ResetRows();
}

void CTimelineListCtrl::ResetRows() {
    for (int i = 0; i < kTimelineRows; ++i) {
        m_Rows[size_t(i)] = Row{QString::number(i + 1), {}, false, 0, false};
    }
    // With no playing row, PlayNextSegment and StepFile start nothing until a bar is clicked.
    m_nPlayingRow = -1;
    m_nSortColumn = -1;  // the rows stand as the search gives them
    update();
}

void CTimelineListCtrl::SetRowLabel(int row, const QString& text) {
    if (row >= 0 && row < kTimelineRows) {
        m_Rows[size_t(row)].label = text;
        update();
    }
}

void CTimelineListCtrl::SetRowFiles(int row, std::vector<RecordFileEntry> files) {
    if (row >= 0 && row < kTimelineRows) {
        m_Rows[size_t(row)].files = std::move(files);
        update();
    }
}

void CTimelineListCtrl::ReplaceFile(const std::string& oldPath, const RecordFileEntry& now) {
    for (Row& row : m_Rows) {
        for (RecordFileEntry& f : row.files) {
            // Every entry with that path, in any row, is replaced, not only the first.
            if (f.path == oldPath) {
                f = now;
            }
        }
    }
    update();
}

void CTimelineListCtrl::SetStep(int step) {
    m_nStep = step;
    update();
}

void CTimelineListCtrl::SetWindowEnd(int windowEnd) {
    m_nWindowEnd = windowEnd;
    update();
}

void CTimelineListCtrl::SetColumnWidths(int column0, int column1) {
    m_nCol0 = column0;
    // Kept non-negative because it is the axis width that bars, the marker and the tool-tip scale
    // by.
    m_nCol1 = std::max(column1, 0);
    update();
}

int CTimelineListCtrl::HeaderHeight() const {
    return fontMetrics().height() + 2;
}

int CTimelineListCtrl::RowHeight() const {
    // The font's height plus room for the bars; smaller when the eight rows would not fit.
    const int natural = fontMetrics().height() + fontMetrics().leading() + 10;
    // Font height 16, no leading, widget 200 high with a header of 18: natural 26, fit 182/8 = 22,
    // so rows are 22; never below 18.
    const int fit = (height() - HeaderHeight()) / kTimelineRows;
    return std::max(std::min(natural, fit), fontMetrics().height() + 2);
}

QRect CTimelineListCtrl::AxisRect(int row) const {
    return QRect(m_nCol0, HeaderHeight() + row * RowHeight(), m_nCol1, RowHeight());
}

int CTimelineListCtrl::RowAt(int y) const {
    const int r = (y - HeaderHeight()) / RowHeight();
    // Integer division rounds a y just above the header to row 0, hence the explicit header check;
    // a y below the eighth row gives -1.
    return y >= HeaderHeight() && r < kTimelineRows ? r : -1;
}

void CTimelineListCtrl::ClearPlayingFlags() {
    for (Row& r : m_Rows) {
        r.playing = false;
        r.position = 0;
    }
    update();
}

void CTimelineListCtrl::SetPlayingFlag(int row, bool on) {
    if (row >= 0 && row < kTimelineRows) {
        m_Rows[size_t(row)].playing = on;
        update();
    }
}

void CTimelineListCtrl::SetPlayPosition(int row, int seconds) {
    if (row >= 0 && row < kTimelineRows) {
        m_Rows[size_t(row)].position = seconds;
        update();
    }
}

void CTimelineListCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    // Flat header with two empty sections.
    const int hh = HeaderHeight();
    p.fillRect(0, 0, width(), hh, QColor(236, 236, 236));
    p.setPen(QColor(190, 190, 190));
    p.drawLine(0, hh - 1, width(), hh - 1);
    p.drawLine(m_nCol0 - 1, 2, m_nCol0 - 1, hh - 3);
    p.drawLine(m_nCol0 + m_nCol1 - 1, 2, m_nCol0 + m_nCol1 - 1, hh - 3);
    if (m_nSortColumn >= 0) {  // the flat header's arrow: up for ascending
        const int right = m_nSortColumn == 0 ? m_nCol0 : m_nCol0 + m_nCol1;
        // The arrow sits 12 pixels left of the sorted column's right edge, centred on the header.
        const int cx = right - 12, cy = hh / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 120, 120));
        p.drawPolygon(m_bSortAscending
                          ? QPolygon({QPoint(cx - 4, cy + 2), QPoint(cx + 4, cy + 2), QPoint(cx, cy - 2)})
                          : QPolygon({QPoint(cx - 4, cy - 2), QPoint(cx + 4, cy - 2), QPoint(cx, cy + 2)}));
    }
    const int rh = RowHeight();
    const int w = m_nCol1;
    for (int r = 0; r < kTimelineRows; ++r) {
        const Row& row = m_Rows[size_t(r)];
        const QRect rowRect(0, hh + r * rh, width(), rh);
        p.fillRect(rowRect, row.selected ? QColor(132, 192, 252) : palette().color(QPalette::Base));
        const QRect band = AxisRect(r).adjusted(0, 2, 0, -2);
        p.fillRect(band, QColor(124, 130, 132));
        p.setPen(QPen(QColor(60, 60, 60), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(band.adjusted(0, 0, -1, -1));
        for (const RecordFileEntry& f : row.files) {
            const auto bar =
                DrawnBar(SecondsOfTime(std::atoi(f.start.c_str())), f.duration, m_nStep, m_nWindowEnd, w);
            if (!bar) {
                continue;
            }
            const QRect br(band.left() + bar->first, band.top(), bar->second - bar->first, band.height());
            // Cut to the band, which trims a minimum-width bar that DrawnBar lets run past the
            // axis' right edge.
            p.fillRect(br.intersected(band), BarColour(f.type));
        }
        if (row.playing) {
            // The marker of each playing row uses m_Cont's playing start, the start of the file
            // this control started last.
            const int playStart = SecondsOfTime(m_Cont.playingStart);
            const long long span = static_cast<long long>(m_nStep) * 720;
            // (12 × step − E) × 60 is minus the window start in seconds, so x is the play time's
            // offset into the window scaled to the axis, less 3 so the triangle's tip at x + 3
            // falls on it. Step 120, E 1440, w 600, start 12:00:00, position 600: 43800 × 600 /
            // 86400 = 304, x = 431.
            const int x = m_nCol0 +
                          static_cast<int>((row.position + (12LL * m_nStep - m_nWindowEnd) * 60 + playStart) *
                                           w / std::max<long long>(span, 1)) -
                          3;
            if (x >= m_nCol0 - 3 && x <= m_nCol0 + w) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 0));
                const int top = rowRect.top() + 4;
                p.drawPolygon(QPolygon({QPoint(x, top), QPoint(x + 7, top), QPoint(x + 3, top + rh - 8)}));
            }
        }
        p.setPen(palette().color(QPalette::Text));
        // The label is elided to column 0 less 4 pixels on each side.
        const QRect labelRect(4, rowRect.top(), m_nCol0 - 8, rh);
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(row.label, Qt::ElideRight, labelRect.width()));
    }
}

std::vector<int> CTimelineListCtrl::Starts(int row) const {
    // Start numbers in the row's file order, so an index into this vector is an index into files.
    std::vector<int> s;
    for (const RecordFileEntry& f : m_Rows[size_t(row)].files) {
        s.push_back(std::atoi(f.start.c_str()));
    }
    return s;
}

void CTimelineListCtrl::Play(int row, size_t index, int offset) {
    // row and index must be valid here.
    const RecordFileEntry& f = m_Rows[size_t(row)].files[index];
    PlayRequest req{f.path, offset, f.duration, f.name};
    emit playSegment(req);
}

void CTimelineListCtrl::mousePressEvent(QMouseEvent* e) {
    setFocus();
    const QPoint pt = e->position().toPoint();
    if (pt.y() < HeaderHeight()) {
        const int column = HeaderColumnAt(pt.x());
        if (e->button() == Qt::LeftButton && column >= 0) {
            // Same column ascending turns descending; anything else sorts ascending.
            const bool ascending = column != m_nSortColumn || !m_bSortAscending;
            SortByText(column, ascending);
            emit columnSorted(ascending, column);
        }
        return;
    }
    const int row = RowAt(pt.y());
    if (row < 0) {
        return;
    }
    // Selection follows every button; Ctrl toggles one row, otherwise the clicked row becomes the
    // only selected one.
    if (e->modifiers() & Qt::ControlModifier) {
        m_Rows[size_t(row)].selected = !m_Rows[size_t(row)].selected;
    } else {
        for (Row& r : m_Rows) {
            r.selected = false;
        }
        m_Rows[size_t(row)].selected = true;
    }
    update();
    // Only a left click inside the axis goes on to play.
    if (e->button() != Qt::LeftButton || pt.x() < m_nCol0 || pt.x() >= m_nCol0 + m_nCol1) {
        return;
    }
    const std::vector<RecordFileEntry>& files = m_Rows[size_t(row)].files;
    // The file whose bar holds the click; only where none does, the nearest within 5 pixels. The
    // row lists its folders one after the other (a renamed camera has two), so the first bar near
    // the click may belong to a file next to the one clicked.
    int hit = -1, hitDistance = 6;
    std::pair<int, int> hitBar;
    for (size_t i = 0; i < files.size(); ++i) {
        // Hit-test against the drawn bar, so a file that is not on screen is never played.
        const auto bar = DrawnBar(SecondsOfTime(std::atoi(files[i].start.c_str())), files[i].duration,
                                  m_nStep, m_nWindowEnd, m_nCol1);
        if (!bar) {
            continue;
        }
        // Bar edges in widget co-ordinates; distance is 0 inside the bar. hitDistance starts at 6,
        // so only bars within 5 pixels count, the nearest wins and an earlier bar keeps a tie.
        const int c = bar->first + m_nCol0, d = bar->second + m_nCol0;
        const int distance = pt.x() < c ? c - pt.x() : (pt.x() > d ? pt.x() - d : 0);
        if (distance < hitDistance) {
            hit = int(i);
            hitDistance = distance;
            hitBar = {c, d};
        }
        if (distance == 0) {
            break;
        }
    }
    if (hit < 0) {
        return;
    }
    const RecordFileEntry& file = files[size_t(hit)];
    const auto [c, d] = hitBar;
    // The offset of the click inside the whole file (a bar cut at the left edge counts from the
    // file's real start).
    const auto full = GetBarRange(SecondsOfTime(std::atoi(file.start.c_str())), file.duration, m_nStep,
                                  m_nWindowEnd, m_nCol1);
    int offset = 0;
    // For a bar at the left edge whose full range is (0, 0), as for a start before the window, the
    // offset runs from the file's start to the window start plus the seconds under the click. Step
    // 5, E 180, w 600, a file from 6600 s, click 150 pixels in: 600 + 900 = 1500.
    if (c == m_nCol0 && full.first == 0 && full.second == 0) {
        const long long span = static_cast<long long>(m_nStep) * 720;
        const long long windowStart = m_nWindowEnd * 60LL - span;
        offset = static_cast<int>(windowStart - SecondsOfTime(std::atoi(file.start.c_str())) +
                                  (pt.x() - m_nCol0) * span / std::max(m_nCol1, 1));
    } else if (d > c) {
        // Otherwise the click's fraction of the drawn bar, applied to the duration.
        offset = file.duration * (pt.x() - c) / (d - c);
    }
    // The clicked row and start become the base that PlayNextSegment and StepFile work from.
    m_nPlayingRow = row;
    m_Cont.Clicked(std::atoi(file.start.c_str()));
    Play(row, size_t(hit), offset);
}

void CTimelineListCtrl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    const int row = RowAt(pt.y());
    if (row >= 0 && pt.x() >= m_nCol0 && pt.x() < m_nCol0 + m_nCol1) {
        const int minute = MinuteAt(pt.x(), m_nCol0, m_nCol1, m_nStep, m_nWindowEnd);
        setToolTip(QString::asprintf("%02d:%02d", minute / 60, minute % 60));
    } else {
        setToolTip(QString());
    }
}

void CTimelineListCtrl::wheelEvent(QWheelEvent* e) {
    // Same offset as ComputeAnchor's a; the zoom itself is left to the receiver of timelineWheel,
    // and accepting keeps the event from reaching the parent.
    m_nWheelX = int(e->position().x()) - kAxisLeft;
    emit timelineWheel(e->angleDelta().y());
    e->accept();
}

void CTimelineListCtrl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete) {
        // Delete with nothing selected is swallowed without a signal.
        if (const int n = SelectedCount(); n > 0) {
            emit deleteKeyPressed(n);
        }
        return;
    }
    if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier)) {
        SelectAll();
        return;
    }
    QWidget::keyPressEvent(e);
}

int CTimelineListCtrl::SelectedCount() const {
    return static_cast<int>(
        std::count_if(m_Rows.begin(), m_Rows.end(), [](const Row& r) { return r.selected; }));
}

void CTimelineListCtrl::SelectAll() {
    for (Row& r : m_Rows) {
        r.selected = true;
    }
    update();
}

int CTimelineListCtrl::HeaderColumnAt(int x) const {
    if (x >= 0 && x < m_nCol0) {
        return 0;
    }
    return x >= m_nCol0 && x < m_nCol0 + m_nCol1 ? 1 : -1;
}

void CTimelineListCtrl::SortByText(int column, bool ascending) {
    if (column < 0 || column > 1) {
        return;
    }
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    // Column 1 keys are all empty, so every row ties and the stable sort keeps the current order
    // while the column and arrow still change. Labels b, A, c ascending compare as B, A, C and
    // come out A, b, c.
    const auto key = [column](const Row& r) { return column == 0 ? r.label.trimmed().toUpper() : QString(); };
    std::array<int, kTimelineRows> order{};
    for (int i = 0; i < kTimelineRows; ++i) {
        order[size_t(i)] = i;
    }
    // Sorting indices rather than rows keeps each row's old position, so the playing row can be
    // followed.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = key(m_Rows[size_t(a)]).compare(key(m_Rows[size_t(b)]));
        return ascending ? c < 0 : c > 0;
    });
    std::array<Row, kTimelineRows> sorted;
    int playing = -1;
    for (int i = 0; i < kTimelineRows; ++i) {
        sorted[size_t(i)] = std::move(m_Rows[size_t(order[size_t(i)])]);
        // m_nPlayingRow moves with its row; m_Cont stays as it was.
        if (order[size_t(i)] == m_nPlayingRow) {
            playing = i;
        }
    }
    m_Rows = std::move(sorted);
    m_nPlayingRow = playing;
    update();
}

bool CTimelineListCtrl::PlayNextSegment() {
    // true means nothing started; with no playing row timelineEnd is not emitted either.
    if (m_nPlayingRow < 0) {
        return true;
    }
    // NextSegmentIndex also advances m_Cont.playingStart to the file it picks.
    const int index = NextSegmentIndex(Starts(m_nPlayingRow), m_Cont);
    if (index >= 0) {
        Play(m_nPlayingRow, size_t(index), 0);
        return false;
    }
    emit timelineEnd();
    return true;
}

bool CTimelineListCtrl::StepFile(bool forward) {
    if (m_nPlayingRow < 0) {
        return true;
    }
    // Steps by start number, not list position, so files from several folders of one row
    // interleave by time.
    const int index = NeighbourFileIndex(Starts(m_nPlayingRow), m_Cont.playingStart, forward);
    if (index < 0) {
        ShowPrompt(this,
                   forward ? PromptText(900067, "The last file.") : PromptText(900066, "The first file."));
        return true;
    }
    // Only the playing start moves; the clicked start and largest gap stay, so a later
    // continuation is still measured from the file that was clicked.
    m_Cont.playingStart = std::atoi(m_Rows[size_t(m_nPlayingRow)].files[size_t(index)].start.c_str());
    Play(m_nPlayingRow, size_t(index), 0);
    return false;
}

bool CTimelineListCtrl::NextFile() {
    return StepFile(true);
}

bool CTimelineListCtrl::PreviousFile() {
    return StepFile(false);
}
