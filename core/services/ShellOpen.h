// Folders and web pages that other code asks the shell to open (a snapshot's folder, a camera's
// web page). They wait here until the UI poll worker sees that the page may open them; then the
// GUI thread takes them and opens them through QDesktopServices. One folder and one web page can
// wait; a newer request replaces the older one.
//
// Set*, HasPendingShellOpen and Take* may be called from any thread (one small lock guards the
// targets); OpenPendingShellTargets only on the GUI thread.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace live {

// Kept below every page so that any of them (device manager, maps, playback) can queue a target.
void SetOpenFolder(const QString& folder);
QString TakeOpenFolder();
void SetOpenUrl(const QString& url);
// A device's web page: "http://" + address, queued like SetOpenUrl. False (nothing queued) when
// the address is not a plain host, so it can never become another scheme, a path or a login.
bool SetOpenWebPage(const QString& address);
QString TakeOpenUrl();
bool HasPendingShellOpen();

// A file URL for an existing local folder given as an absolute path; none for anything else
// (a relative path, a file, a missing folder, control characters, another scheme).
std::optional<QUrl> FolderTargetUrl(const QString& folder);
// An http or https URL rebuilt from the host, port, path and query of the request; none when the
// text is not such a URL or carries user information.
std::optional<QUrl> WebTargetUrl(const QString& text);

// Opens what is pending (each target is taken whether its open works or not; an unsafe one is
// refused with a trace). Returns how many were handed to the desktop.
int OpenPendingShellTargets();

}  // namespace live
