/*
 * Keeps to one instance per user with a lock file and a user-only local socket in the runtime
 * folder. A second start calls AskRunningToFront, while the holder of the lock calls Listen. Each
 * exchange is one newline-terminated line. The watchdog's ping is echoed with no other effect. Any
 * of the three edition names is echoed and runs toFront. Anything else drops the connection
 * without a reply.
 */
#include "shell/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "watchdog/InstancePing.h"

const char* const CSingleInstance::kNames[3] = {
    "Ostrilane_UNIQUEAPP-<{80499D05-04OV-47a7-855E-E7F028ADDKWT}>",
    "Pantovue_UNIQUEAPP-<{80499D05-04OV-47a7-855E-E7F028ADDKWT}>",
    "Sentrava_UNIQUEAPP-<{80499D05-04OV-47a7-855E-E7F028ADDKWT}>",
};

namespace {
QString RuntimeDir() {
    // The user's own runtime folder (mode 0700), so no other user can reach the socket.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        // Fallback for when the platform reports no runtime location.
        dir = QDir::tempPath();
    }
    return dir;
}
}  // namespace

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() {
    delete m_pServer;
    if (m_lock) {
        m_lock->unlock();
    }
}

QString CSingleInstance::SocketPath() {
    return RuntimeDir() + QStringLiteral("/Ostrilane_UNIQUEAPP.sock");
}

QString CSingleInstance::SessionPath() {
    return RuntimeDir() + QStringLiteral("/Ostrilane_ZTX.session");
}

bool CSingleInstance::TryLock() {
    m_lock = std::make_unique<QLockFile>(RuntimeDir() + QStringLiteral("/Ostrilane_UNIQUEAPP.lock"));
    // A lock left by a process that died is taken over.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

bool CSingleInstance::AskRunningToFront(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    // Sends this edition's name. Success means the reply equals the sent line, so a silent,
    // dropped or different reply gives false.
    const QByteArray name = QByteArray(kNames[0]) + '\n';
    socket.write(name);
    if (!socket.waitForBytesWritten(timeoutMs) || !socket.waitForReadyRead(timeoutMs)) {
        return false;
    }
    return socket.readLine(512) == name;
}

bool CSingleInstance::Listen(std::function<void()> toFront) {
    m_pServer = new QLocalServer();
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = SocketPath();
    if (!m_pServer->listen(path)) {
        // A socket file left by a dead instance; the lock says nobody else owns it.
        QLocalServer::removeServer(path);
        if (!m_pServer->listen(path)) {
            return false;
        }
    }
    QObject::connect(m_pServer, &QLocalServer::newConnection, m_pServer, [this, toFront]() {
        while (QLocalSocket* c = m_pServer->nextPendingConnection()) {
            // Each accepted socket deletes itself once the peer disconnects.
            QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
            QObject::connect(c, &QLocalSocket::readyRead, c, [c, toFront]() {
                // Waits for a complete line. More than 512 unterminated bytes end the connection,
                // so a partial line is not buffered without limit.
                if (!c->canReadLine()) {
                    if (c->bytesAvailable() > 512) {
                        c->abort();
                    }
                    return;
                }
                const QByteArray line = c->readLine(512);
                if (line == QByteArray(kInstancePing) + '\n') {
                    c->write(line);  // the watchdog's question: alive, nothing to do
                    c->flush();
                    return;
                }
                for (const char* n : kNames) {
                    if (line == QByteArray(n) + '\n') {
                        c->write(line);
                        c->flush();
                        if (toFront) {
                            toFront();
                        }
                        return;
                    }
                }
                // An unknown line gets no reply, so the asking side's waitForReadyRead runs out
                // and it reports false.
                c->abort();
            });
        }
    });
    return true;
}
