#include "playback/PlaybackSetup.h"

#include "app/shell/BrenvikView.h"
#include "playback/PlayDlg.h"

void RegisterPlaybackPage() {
    CBrenvikView::SetPageFactory(1, [](QWidget* parent) { return new CPlayDlg(parent); });
}
