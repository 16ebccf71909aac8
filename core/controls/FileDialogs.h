#pragma once

// The program's file dialogs. Qt's own dialog, not the desktop's: its labels and buttons then
// speak the language chosen in the program (Qt's translations, core/lang/QtTranslations), its
// dates and sizes are written in that language's locale (Qt's file model writes them in the
// system's), and its detail columns are widened to their titles and values, which Qt sizes for
// English. GUI thread.

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

// A file dialog that fits its detail columns, and itself to them, when it shows and when the
// folder it lists arrives or changes (Qt's file model lists a folder in the background).
class CFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // directory may name a file, which is then proposed (as QFileDialog's static functions do).
    CFileDialog(QWidget* parent, const QString& directory, const QStringList& filters);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QTimer m_fit;  // one fit after a burst of model changes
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
