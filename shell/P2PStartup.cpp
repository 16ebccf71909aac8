/*
 * Reads the three P2P settings of the current user's product key and passes each non-empty one to
 * the P2P client. When the client rejects a value, or it does not parse, a trace line is written
 * and the client's current value stays.
 */
#include "shell/P2PStartup.h"

#include "Viewcore.h"
#include "core/common/Registry.h"
#include "core/log/Trace.h"

namespace {

// Reads at most 256 characters with an empty default, then trims them, so a missing or blank
// setting yields an empty string that the caller skips.
QString Stored(const char* name) {
    return CRegistry().ReadString(RegRoot::CurrentUser, kRegProductKey, name, QString(), 256).trimmed();
}

}  // namespace

void ApplyP2PSettings() {
    const QString uidServer = Stored(kRegP2PUidServer);
    if (!uidServer.isEmpty() && P2PSetUidServerHost(uidServer.toUtf8().constData()) != 0) {
        TraceA(1, "P2P: setting %s \"%s\" is not a host[:port]; the UID query stays at %s.", kRegP2PUidServer,
               uidServer.toUtf8().constData(), P2PGetUidServerHost().c_str());
    }
    const QString server = Stored(kRegP2PServer);
    if (!server.isEmpty()) {
        const int colon = server.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        // The port is what follows the last colon, and the colon must come after position 0.
        // "host:32100" gives host "host" and port 32100. "host", ":80" and "host:70000" all fail
        // the check, so the set call is skipped.
        const uint port = colon > 0 ? server.mid(colon + 1).toUInt(&ok) : 0;
        if (!ok || port == 0 || port > 65535 ||
            P2PSetServerAddress(server.left(colon).toUtf8().constData(), static_cast<unsigned short>(port)) !=
                0) {
            TraceA(1, "P2P: setting %s \"%s\" is not a host:port; the default device address stays.",
                   kRegP2PServer, server.toUtf8().constData());
        }
    }
    const QString key = Stored(kRegP2PUidKey);
    if (!key.isEmpty() && P2PSetUidDecodeKey(key.toUtf8().constData()) != 0) {
        TraceA(1, "P2P: setting %s is not eight capital letters and eight digits; the built-in key stays.",
               kRegP2PUidKey);
    }
}
