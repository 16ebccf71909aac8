#pragma once

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One running program per user: a lock file and a user-only local socket in the user's
// runtime folder. A second start asks the first to come to the front.
class CSingleInstance {
public:
    // The single-instance name of this edition and of the two others that are answered too.
    static const char* const kNames[3];

    CSingleInstance();
    ~CSingleInstance();
    // True when this process holds the lock; false when another instance holds it.
    bool TryLock();
    // Asks the running instance to come to the front; true when it answered within timeoutMs.
    bool AskRunningToFront(int timeoutMs = 200);
    // Answers later starts; toFront runs on the GUI thread for each accepted request.
    bool Listen(std::function<void()> toFront);
    static QString SocketPath();
    // The session file a restart by the watchdog resumes (watchdog/SessionToken.h), in the same
    // private runtime folder.
    static QString SessionPath();

private:
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_pServer = nullptr;
};
