// Qt's file dialog as a user reads it: opened by a click, shown the folder a user types into its
// file name box, switched to the detail view, its rows read once the folder is listed and every
// value shows whole, then cancelled. GUI thread of a widget test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <map>

#include "tests/fixtures/Wait.h"

namespace filedialogview {

struct Row {
    QString size;
    QString type;
    QString date;
};

struct Reading {
    bool opened = false;
    bool chosen = false;          // a folder chooser not yet in the folder: the typed folder was chosen
    std::map<QString, Row> rows;  // by name
    QStringList cut;              // "title: value" of each value that does not show whole
};

// The values of the view's columns that the style cannot show whole in the room their column
// gives them (text wider than the text rect less its margins), and the columns that reach past
// the view's edge.
inline QStringList CutValues(QTreeView* view) {
    struct Probe : QStyledItemDelegate {
        using QStyledItemDelegate::initStyleOption;
    } probe;
    QStringList cut;
    QAbstractItemModel* model = view->model();
    QHeaderView* header = view->header();
    QStyle* style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int icon = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    const QModelIndex root = view->rootIndex();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        if (header->sectionViewportPosition(c) + header->sectionSize(c) > view->viewport()->width())
            cut << title + ": past the view's edge";
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QModelIndex index = model->index(r, c, root);
            QStyleOptionViewItem opt;
            opt.initFrom(view);
            opt.font = view->font();
            opt.fontMetrics = view->fontMetrics();
            opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(icon, icon);
            opt.decorationPosition = QStyleOptionViewItem::Left;
            opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            opt.textElideMode = view->textElideMode();
            opt.rect = view->visualRect(index);
            probe.initStyleOption(&opt, index);
            const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
            if (opt.fontMetrics.horizontalAdvance(opt.text) > text.width() - 2 * margin)
                cut << title + ": " + opt.text;
        }
    }
    return cut;
}

inline std::map<QString, Row> Rows(QTreeView* view) {
    std::map<QString, Row> rows;
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r) {
        auto text = [&](int c) { return model->index(r, c, root).data().toString(); };
        rows[text(0)] = {text(1), text(2), text(3)};
    }
    return rows;
}

// Runs click, which opens a file dialog, and reads it in folder once every one of names is listed
// there and shows whole (or the deadline has passed). A folder chooser that opens elsewhere
// chooses the folder typed into it instead (Enter there chooses it): chosen is then set, and the
// next opening starts there.
inline Reading Read(const std::function<void()>& click, const QString& folder, const QStringList& names) {
    using ztx::fixtures::kDeadlineMs;
    Reading out;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dlg == nullptr || !dlg->isVisible())
            return;
        poll.stop();
        out.opened = true;
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* detail = dlg->findChild<QToolButton*>(QStringLiteral("detailModeButton"));
        auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (name == nullptr || detail == nullptr || view == nullptr) {
            ADD_FAILURE() << "not Qt's own file dialog";
            dlg->reject();
            return;
        }
        if (dlg->directory().absolutePath() != folder) {
            // Pasted, as a path is: typed, the completer's list would take the Enter key.
            name->setText(folder);
            QTest::keyClick(name, Qt::Key_Return);
            if (dlg->fileMode() == QFileDialog::Directory) {
                out.chosen = true;
                EXPECT_TRUE(QTest::qWaitFor([dlg] { return !dlg->isVisible(); }, kDeadlineMs));
                return;
            }
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return dlg->directory().absolutePath() == folder; }, kDeadlineMs))
                << qPrintable(dlg->directory().absolutePath());
        }
        QTest::mouseClick(detail, Qt::LeftButton);
        auto listed = [&] {
            const auto rows = Rows(view);
            for (const QString& n : names) {
                if (rows.count(n) == 0 || rows.at(n).date.isEmpty())
                    return false;
            }
            return CutValues(view).isEmpty();
        };
        (void)QTest::qWaitFor(listed, kDeadlineMs);
        out.rows = Rows(view);
        out.cut = CutValues(view);
        dlg->reject();
    });
    poll.start(20);
    click();
    return out;
}

}  // namespace filedialogview
