#include "playback/PlaybackDialogs.h"

#include <QFileDialog>

namespace {
PlaybackDialogHooks& Hooks() {
    static PlaybackDialogHooks h;
    return h;
}
}  // namespace

void SetPlaybackDialogHooks(PlaybackDialogHooks hooks) {
    Hooks() = std::move(hooks);
}

QString ChooseAviFile(QWidget* parent) {
    if (Hooks().openAvi) {
        return Hooks().openAvi(parent);
    }
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QStringLiteral("All Files(*.avi) (*.avi *.AVI)"));
}

QString ChooseSaveFile(QWidget* parent, const QString& proposedName) {
    if (Hooks().saveFile) {
        return Hooks().saveFile(parent, proposedName);
    }
    return QFileDialog::getSaveFileName(parent, QString(), proposedName,
                                        QStringLiteral("All Files(*.*) (*)"));
}

QString ChooseFolder(QWidget* parent, const QString& start) {
    if (Hooks().folder) {
        return Hooks().folder(parent, start);
    }
    return QFileDialog::getExistingDirectory(parent, QString(), start, QFileDialog::ShowDirsOnly);
}
