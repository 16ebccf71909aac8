#pragma once

// The program's file dialogs. Qt's own dialog, not the desktop's: its labels and buttons then
// speak the language chosen in the program (Qt's translations, core/lang/QtTranslations), and
// its detail columns are widened to their titles, which Qt sizes for English. GUI thread.

#include <QFileDialog>
#include <QString>
#include <QStringList>

// A file dialog that fits its detail columns, and itself to them, each time it shows.
class CFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // directory may name a file, which is then proposed (as QFileDialog's static functions do).
    CFileDialog(QWidget* parent, const QString& directory, const QStringList& filters);

protected:
    void showEvent(QShowEvent* e) override;
};

// "name (patterns)": a filter whose name comes from the language files.
QString FileFilter(const QString& name, const QString& patterns);

// An existing file to open; empty when cancelled.
QString ChooseFileToOpen(QWidget* parent, const QStringList& filters);
// A file to write (the dialog asks before replacing one); proposed is the name, or path, offered;
// suffix is added to a name typed without one. Empty when cancelled.
QString ChooseFileToSave(QWidget* parent, const QString& proposed, const QStringList& filters,
                         const QString& suffix = QString());
// An existing folder, starting in start; empty when cancelled.
QString ChooseExistingFolder(QWidget* parent, const QString& start);
