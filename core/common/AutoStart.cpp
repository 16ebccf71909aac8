/*
 * Manages the session autostart entry. The folder follows XDG_CONFIG_HOME; enabling writes a
 * desktop entry whose Exec line runs the given program; disabling removes it; the file's existence
 * is the enabled state.
 */
#include "core/common/AutoStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString AutoStartFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored.
    if (!base.startsWith('/'))
        base = QDir::homePath() + "/.config";
    return base + "/autostart";
}

// Quotes an argument for the Exec key of a desktop entry.
QString QuoteExec(const QString& arg) {
    QString out = arg;
    // Backslashes are doubled first, or the ones added for the other characters would be doubled
    // too.
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('`', "\\`").replace('$', "\\$");
    return '"' + out + '"';
}

}  // namespace

QString AutoStartFilePath() {
    return AutoStartFolder() + "/OstrilaneZTXFenn.desktop";
}

bool IsAutoStartEnabled() {
    return QFileInfo::exists(AutoStartFilePath());
}

bool SetAutoStart(bool enable, const QString& executable) {
    const QString path = AutoStartFilePath();
    if (!enable)
        return !QFile::exists(path) || QFile::remove(path);
    // A newline would end the Exec line and start another key.
    if (!QFileInfo(executable).isAbsolute() || executable.contains('\n'))
        return false;
    if (!QDir().mkpath(AutoStartFolder()))
        return false;
    // QSaveFile replaces the entry only on commit, so a failed write leaves any old entry whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text =
        "[Desktop Entry]\nType=Application\nName=Ostrilane ZTX Fenn\nExec=" + QuoteExec(executable).toUtf8() +
        "\nX-GNOME-Autostart-enabled=true\n";
    f.write(text);
    return f.commit();
}

void RemoveLegacyAutoStart() {
    QFile::remove(AutoStartFolder() + "/OstrilaneZTX.desktop");
}
