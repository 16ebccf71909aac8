/*
 * Makes, writes, reads and compares session records. A write goes to path plus ".new" and is then
 * renamed over path, so a reader sees the old file or the new one as a whole. A read accepts only
 * a small private regular file: a header line, then token, user and locked lines in any order,
 * each once. NewSessionToken and SameToken make and compare the 64-hex-character tokens that
 * IsToken checks.
 */
#include "watchdog/SessionToken.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace ztx::watchdog {
namespace {

constexpr const char* kHeader = "ZTX-SESSION 1";
constexpr std::size_t kTokenBytes = 32;
// Larger files are refused unread; the read buffer is one byte bigger, so its text always ends in
// a zero.
constexpr off_t kMaxFileBytes = 512;

bool IsToken(const std::string& t) {
    // The 32 bytes in hex make 64 characters, lowercase only, as NewSessionToken produces them.
    if (t.size() != kTokenBytes * 2) {
        return false;
    }
    for (char c : t) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool IsUser(const std::string& u) {
    // The allowed characters keep '=' and newline out of a user name, so it cannot break the
    // key=value lines.
    if (u.empty() || u.size() > 63) {
        return false;
    }
    for (char c : u) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // Partial writes continue from done; a return of zero or -1, EINTR included, ends with
        // false.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string NewSessionToken() {
    unsigned char bytes[kTokenBytes];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked, hence the loop; a failure yields an empty
        // string rather than a partly random token.
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            return std::string();
        }
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool WriteSessionFile(const std::string& path, const SessionRecord& record) {
    // The same checks as ReadSessionFile apply, so any file written here can be read back.
    if (!IsToken(record.token) || !IsUser(record.user) || path.empty()) {
        return false;
    }
    const std::string text = std::string(kHeader) + "\ntoken=" + record.token + "\nuser=" + record.user +
                             "\nlocked=" + (record.locked ? "1" : "0") + "\n";
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());  // a leftover of a write that died; never followed if a link
    // O_EXCL together with O_NOFOLLOW refuses an existing file or link at the temp name, so the
    // data goes only to a file created here.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // fchmod sets 0600 whatever the umask; fsync comes before the rename so the renamed file
    // already holds the data.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temp file is removed and the existing session file stays as it was.
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::optional<SessionRecord> ReadSessionFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO at the path; S_ISREG below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    char buffer[kMaxFileBytes + 1] = {};
    ssize_t n = -1;
    // The file must belong to the effective user and have every group and other permission bit
    // clear.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size <= kMaxFileBytes) {
        // At most kMaxFileBytes are read into the zeroed buffer, so the parse loop finds a
        // terminating zero; an empty file gives n of 0 and is refused.
        n = ::read(fd, buffer, kMaxFileBytes);
    }
    ::close(fd);
    if (n <= 0) {
        return std::nullopt;
    }
    SessionRecord r;
    std::string header, locked;
    int line = 0;
    // A zero byte inside the data ends the parse early, and the checks after the loop still need
    // every field.
    for (const char* p = buffer; *p != '\0'; ++line) {
        const char* end = std::strchr(p, '\n');
        if (end == nullptr) {
            return std::nullopt;  // every line ends with a newline
        }
        const std::string text(p, end);
        p = end + 1;
        if (line == 0) {
            header = text;
        } else if (text.rfind("token=", 0) == 0 && r.token.empty()) {
            r.token = text.substr(6);
        } else if (text.rfind("user=", 0) == 0 && r.user.empty()) {
            r.user = text.substr(5);
        } else if (text.rfind("locked=", 0) == 0 && locked.empty()) {
            locked = text.substr(7);
        } else {
            return std::nullopt;
        }
    }
    // After the header, line order is free; only the presence and form of each value is checked.
    if (header != kHeader || !IsToken(r.token) || !IsUser(r.user) || (locked != "0" && locked != "1")) {
        return std::nullopt;
    }
    r.locked = locked == "1";
    return r;
}

void RemoveSessionFile(const std::string& path) {
    if (!path.empty()) {
        ::unlink(path.c_str());
    }
}

bool SameToken(const std::string& a, const std::string& b) {
    // Empty tokens never match, so two missing tokens cannot compare equal.
    if (a.size() != b.size() || a.empty()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Every position is visited and the differences are ORed together, so the time depends
        // only on the length.
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace ztx::watchdog
