/*
 * Holds at most one pending folder and one pending web address. These are queued through the Set
 * functions and consumed by OpenPendingShellTargets, which takes each target, checks it through
 * FolderTargetUrl or WebTargetUrl and hands the result to QDesktopServices. A new Set replaces a
 * target not yet taken. The pending strings are read and written only under g_ShellLock, and the
 * checks and the opening run after it is released.
 */
#include "core/services/ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "core/log/Trace.h"

namespace live {

namespace {
// The one lock of the pending targets; never held while the desktop opens one.
std::mutex g_ShellLock;
// An empty string means nothing is pending.
QString g_OpenFolder;
QString g_OpenUrl;
// The Set functions keep only the first 519 characters, so a 600-character path is checked and
// opened truncated.
constexpr int kMaxTarget = 519;

// Rejects both control characters, such as newline or tab, and format characters, such as
// zero-width or direction marks.
bool HasControlChars(const QString& s) {
    for (const QChar c : s) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}
}  // namespace

QString TakeOpenFolder() {
    std::lock_guard<std::mutex> lock(g_ShellLock);
    // Reading and clearing under one lock means that of two concurrent takers only one gets the
    // target.
    QString out = g_OpenFolder;
    g_OpenFolder.clear();
    return out;
}

void SetOpenFolder(const QString& folder) {
    std::lock_guard<std::mutex> lock(g_ShellLock);
    g_OpenFolder = folder.left(kMaxTarget);
}

QString TakeOpenUrl() {
    std::lock_guard<std::mutex> lock(g_ShellLock);
    QString out = g_OpenUrl;
    g_OpenUrl.clear();
    return out;
}

void SetOpenUrl(const QString& url) {
    std::lock_guard<std::mutex> lock(g_ShellLock);
    g_OpenUrl = url.left(kMaxTarget);
}

bool SetOpenWebPage(const QString& address) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // Text that QUrl will not accept as a host leaves url invalid or hostless, so nothing is
    // queued and false is returned.
    url.setHost(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        return false;
    }
    SetOpenUrl(url.toString());
    return true;
}

bool HasPendingShellOpen() {
    std::lock_guard<std::mutex> lock(g_ShellLock);
    return !g_OpenFolder.isEmpty() || !g_OpenUrl.isEmpty();
}

std::optional<QUrl> FolderTargetUrl(const QString& folder) {
    // Only a folder that is there: a file handed to the desktop would be run or opened.
    if (folder.isEmpty() || HasControlChars(folder) || !QDir::isAbsolutePath(folder)) {
        return std::nullopt;
    }
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir()) {
        return std::nullopt;
    }
    // Resolves links and "." or ".." parts; an unresolvable path gives an empty string and is
    // refused.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(canonical);
}

std::optional<QUrl> WebTargetUrl(const QString& text) {
    if (text.isEmpty() || HasControlChars(text)) {
        return std::nullopt;
    }
    const QUrl in(text, QUrl::StrictMode);
    const QString scheme = in.scheme().toLower();
    if (!in.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        in.host().isEmpty() || !in.userInfo().isEmpty()) {
        return std::nullopt;
    }
    QUrl out;
    out.setScheme(scheme);
    out.setHost(in.host(), QUrl::StrictMode);
    // port() is -1 when absent, which keeps the rebuilt URL portless.
    if (in.port() > 0) {
        out.setPort(in.port());
    }
    out.setPath(in.path(QUrl::FullyEncoded), QUrl::StrictMode);
    if (in.hasQuery()) {
        out.setQuery(in.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    if (!out.isValid() || out.host().isEmpty()) {
        return std::nullopt;
    }
    return out;
}

int OpenPendingShellTargets() {
    int opened = 0;
    // Each target is taken and checked on its own; the result counts successful opens, from 0 to
    // 2. A refused target is dropped rather than queued again, and only a refused folder's text is
    // traced.
    if (const QString folder = TakeOpenFolder(); !folder.isEmpty()) {
        if (const auto url = FolderTargetUrl(folder)) {
            opened += QDesktopServices::openUrl(*url) ? 1 : 0;
        } else {
            TraceA(1, "Open folder refused: %s", folder.toUtf8().constData());
        }
    }
    if (const QString web = TakeOpenUrl(); !web.isEmpty()) {
        if (const auto url = WebTargetUrl(web)) {
            opened += QDesktopServices::openUrl(*url) ? 1 : 0;
        } else {
            TraceA(1, "Open web page refused.");
        }
    }
    return opened;
}

}  // namespace live
