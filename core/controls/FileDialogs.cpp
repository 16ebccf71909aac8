#include "core/controls/FileDialogs.h"

#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace {

// Columns no narrower than their titles, and the dialog wide enough to show them all: Qt gives
// the date column the width of an English date, which cuts "Änderungsdatum".
void FitColumns(QFileDialog* dlg) {
    auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr)
        return;
    QHeaderView* header = view->header();
    const int last = header->logicalIndex(header->count() - 1);
    int needed = 0;
    for (int s = 0; s < header->count(); ++s) {
        if (header->isSectionHidden(s))
            continue;
        const int hint = header->sectionSizeHint(s);
        if (s == last && header->stretchLastSection()) {
            needed += hint;  // it takes what the view has left
            continue;
        }
        if (header->sectionSize(s) < hint)
            header->resizeSection(s, hint);
        needed += header->sectionSize(s);
    }
    const int missing = needed - view->viewport()->width();
    if (missing <= 0)
        return;
    int width = dlg->width() + missing;
    if (const QScreen* screen = dlg->screen())
        width = std::min(width, screen->availableGeometry().width());
    dlg->resize(width, dlg->height());
}

QString Run(CFileDialog& dlg) {
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

}  // namespace

CFileDialog::CFileDialog(QWidget* parent, const QString& directory, const QStringList& filters)
    : QFileDialog(parent, QString(), directory) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    if (!filters.isEmpty())
        setNameFilters(filters);
}

void CFileDialog::showEvent(QShowEvent* e) {
    QFileDialog::showEvent(e);
    FitColumns(this);
}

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
