/*
 * Holds a screen-saver inhibit on the D-Bus session bus when built with D-Bus support, and does
 * nothing otherwise. Refresh asks for the inhibit once and keeps the cookie from the reply.
 * Release hands that cookie back, and the destructor calls Release so the inhibit ends with the
 * object.
 */
#include "live/KeepAwake.h"

#ifdef ZTX_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include "live/LiveText.h"

namespace live {

namespace {
#ifdef ZTX_HAVE_DBUS
const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";
#endif
}  // namespace

CKeepAwake::~CKeepAwake() {
    Release();
}

bool CKeepAwake::Refresh() {
#ifdef ZTX_HAVE_DBUS
    // Returning early when already held keeps repeated timer calls from taking a second inhibit.
    if (m_bHeld) {
        return true;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("OstrilaneZTXFenn") << QStringLiteral("Live video monitoring");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // An error reply, or one with no argument, carries no cookie, so nothing is held and a later
    // Refresh tries again.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    m_nCookie = reply.arguments().at(0).toUInt();
    m_bHeld = true;
    LiveTrace("Screen saver inhibited (cookie %u)", m_nCookie);
    return true;
#else
    return false;
#endif
}

void CKeepAwake::Release() {
#ifdef ZTX_HAVE_DBUS
    if (!m_bHeld) {
        return;
    }
    // Cleared before the bus check so that, even when the release cannot be sent, the next Refresh
    // asks for a new inhibit.
    m_bHeld = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << m_nCookie;
    bus.call(call, QDBus::Block, kCallTimeoutMs);
#endif
}

}  // namespace live
