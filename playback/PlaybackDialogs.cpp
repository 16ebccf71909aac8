/*
 * Routes each Playback file dialog through a test hook when one is set, and otherwise through the
 * shared file dialogs. The hooks live in one static that SetPlaybackDialogHooks replaces as a
 * whole; a hook left empty falls back to the real dialog.
 */
#include "playback/PlaybackDialogs.h"

#include "core/controls/FileDialogs.h"
#include "core/controls/Prompt.h"

namespace {
// A function-local static exists before first use, whatever the order of static initialisation.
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
    // The filter offers only names ending in .avi or .AVI.
    return ChooseFileToOpen(parent,
                            {FileFilter(PromptText(900291, "All Files"), QStringLiteral("*.avi *.AVI"))});
}

QString ChooseSaveFile(QWidget* parent, const QString& proposedName) {
    if (Hooks().saveFile) {
        return Hooks().saveFile(parent, proposedName);
    }
    return ChooseFileToSave(parent, proposedName,
                            {FileFilter(PromptText(900291, "All Files"), QStringLiteral("*"))});
}

QString ChooseFolder(QWidget* parent, const QString& start) {
    if (Hooks().folder) {
        return Hooks().folder(parent, start);
    }
    return ChooseExistingFolder(parent, start);
}
