/*
 * Runs Qt's widget-based file dialog with a proxy model that writes sizes and dates in the default
 * QLocale, and widens the detail columns and the dialog to fit them. The constructor routes the
 * proxy's row, data, layout and reset signals, and directory changes, into a zero-interval
 * single-shot timer. A burst of rows from the background listing therefore leads to one FitColumns
 * call once the event loop runs. showEvent fits once directly. The Choose* functions set the
 * dialog's mode and return the first selected path through Run, or an empty string.
 */
#include "core/controls/FileDialogs.h"

#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace {

// The file model's columns: name, size, type, date modified.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// Sizes and dates in the program's locale, which follows the chosen language.
class LocaleFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only display text of the date column, and of the size column for non-folders, is rewritten.
    // Every other role and column passes through unchanged.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr || role != Qt::DisplayRole || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kDateColumn)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        if (index.column() == kSizeColumn && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source));
        return QIdentityProxyModel::data(index, role);
    }
};

// Columns no narrower than their titles and values, and the dialog wide enough to show them all:
// Qt sizes them for an English date and type, which cuts "Änderungsdatum" and "Verzeichnis".
void FitColumns(QFileDialog* dlg) {
    // "treeView" is the object name of the detail view inside Qt's widget dialog. Without it,
    // nothing is fitted.
    auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return;
    QHeaderView* header = view->header();
    const QAbstractItemView* items = view;  // widest value of a column (QTreeView hides it)
    const int last = header->logicalIndex(header->count() - 1);
    int needed = 0;
    // Columns only ever grow here, never shrink.
    for (int s = 0; s < header->count(); ++s) {
        if (header->isSectionHidden(s))
            continue;
        const int hint = std::max(header->sectionSizeHint(s), items->sizeHintForColumn(s));
        // A stretched last section counts toward the needed width but is left for the view to
        // size.
        if (s == last && header->stretchLastSection()) {
            needed += hint;  // it takes what the view has left
            continue;
        }
        if (header->sectionSize(s) < hint)
            header->resizeSection(s, hint);
        needed += header->sectionSize(s);
    }
    // For example, needed 900 against a 700-pixel viewport gives missing 200, so a 640-wide dialog
    // grows to 840, capped at the screen's available width.
    const int missing = needed - view->viewport()->width();
    if (missing <= 0)
        return;
    int width = dlg->width() + missing;
    if (const QScreen* screen = dlg->screen())
        width = std::min(width, screen->availableGeometry().width());
    dlg->resize(width, dlg->height());
}

QString Run(CFileDialog& dlg) {
    // Both a rejected dialog and an accepted one with nothing selected return an empty string.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

}  // namespace

CFileDialog::CFileDialog(QWidget* parent, const QString& directory, const QStringList& filters)
    : QFileDialog(parent, QString(), directory) {
    // Qt applies a proxy model, and has a findable tree view, only in its non-native dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setProxyModel(new LocaleFileModel(this));
    if (!filters.isEmpty())
        setNameFilters(filters);
    m_fit.setSingleShot(true);
    // Each refit restarts this zero-interval single-shot timer, so several changes in one pass of
    // the event loop lead to a single fit.
    m_fit.setInterval(0);
    connect(&m_fit, &QTimer::timeout, this, [this] {
        // Model signals can arrive while the dialog is hidden. showEvent does the first fit
        // itself.
        if (isVisible())
            FitColumns(this);
    });
    QAbstractItemModel* listed = proxyModel();
    auto refit = [this] { m_fit.start(); };
    connect(listed, &QAbstractItemModel::rowsInserted, this, refit);
    connect(listed, &QAbstractItemModel::dataChanged, this, refit);
    connect(listed, &QAbstractItemModel::layoutChanged, this, refit);
    connect(listed, &QAbstractItemModel::modelReset, this, refit);
    connect(this, &QFileDialog::directoryEntered, this, refit);
}

void CFileDialog::showEvent(QShowEvent* e) {
    QFileDialog::showEvent(e);
    FitColumns(this);
}

// For example, ("Images", "*.bmp *.jpg") gives "Images (*.bmp *.jpg)".
QString FileFilter(const QString& name, const QString& patterns) {
    return QStringLiteral("%1 (%2)").arg(name, patterns);
}

QString ChooseFileToOpen(QWidget* parent, const QStringList& filters) {
    CFileDialog dlg(parent, QString(), filters);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    return Run(dlg);
}

QString ChooseFileToSave(QWidget* parent, const QString& proposed, const QStringList& filters,
                         const QString& suffix) {
    CFileDialog dlg(parent, proposed, filters);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!suffix.isEmpty())
        dlg.setDefaultSuffix(suffix);
    return Run(dlg);
}

QString ChooseExistingFolder(QWidget* parent, const QString& start) {
    CFileDialog dlg(parent, start, {});
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    return Run(dlg);
}
