// The file dialogs of the Playback page (core/controls/FileDialogs), behind hooks that tests
// answer. GUI thread only.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// An existing ".avi" file to play; empty when cancelled.
QString ChooseAviFile(QWidget* parent);
// Where to save a copy of name (the dialog asks before overwriting); empty when cancelled.
QString ChooseSaveFile(QWidget* parent, const QString& proposedName);
// A folder whose ".avi" files are listed; empty when cancelled.
QString ChooseFolder(QWidget* parent, const QString& start);

struct PlaybackDialogHooks {
    std::function<QString(QWidget*)> openAvi;
    std::function<QString(QWidget*, const QString&)> saveFile;
    std::function<QString(QWidget*, const QString&)> folder;
};
void SetPlaybackDialogHooks(PlaybackDialogHooks hooks);
