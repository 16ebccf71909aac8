/*
 * Registers the factory that builds the Playback page under index 1.
 */
#include "playback/PlaybackSetup.h"

#include "playback/PlayDlg.h"
#include "shell/BrenvikView.h"

void RegisterPlaybackPage() {
    CBrenvikView::SetPageFactory(1, [](QWidget* parent) { return new CPlayDlg(parent); });
}
