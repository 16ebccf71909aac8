/*
 * Keeps shell parameters, users, event-log rows and named numbers in process memory behind one
 * mutex, and reads system load from /proc. Passwords are stored as pbkdf2$count$salt-hex$key-hex
 * strings using PBKDF2 with SHA-256. HashPassword makes them and VerifyPasswordHash checks them.
 * Services() hands out the process-wide service object, creating this in-memory kind on first use
 * unless SetServices installed another one.
 */
#include "app/shell/MemoryServices.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QFile>
#include <QMenu>
#include <QTextStream>

#include "app/controls/Prompt.h"

namespace {
// Emits two lowercase hex digits per byte, high nibble first: byte 0xA5 gives "a5".
std::string Hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
// Odd-length input yields an empty vector. Each pair is parsed base 16 by std::stoi, which throws
// when a pair does not start with a hex digit.
std::vector<unsigned char> Unhex(const std::string& s) {
    std::vector<unsigned char> out;
    if (s.size() % 2 != 0) {
        return out;
    }
    for (size_t i = 0; i < s.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    }
    return out;
}
// This count is written into each new hash. Verification reads the count back from the stored
// string, so hashes made with other counts still verify.
constexpr int kIterations = 100000;
}  // namespace

// A fresh 16-byte random salt per call makes two hashes of the same password differ. An empty
// string comes back if the random source or the derivation fails, and SetPassword treats that as
// failure.
std::string HashPassword(const std::string& plain) {
    unsigned char salt[16];
    unsigned char out[32];
    if (RAND_bytes(salt, sizeof salt) != 1 ||
        PKCS5_PBKDF2_HMAC(plain.data(), int(plain.size()), salt, sizeof salt, kIterations, EVP_sha256(),
                          sizeof out, out) != 1) {
        return {};
    }
    return "pbkdf2$" + std::to_string(kIterations) + "$" + Hex(salt, sizeof salt) + "$" + Hex(out, sizeof out);
}

// Splits at the first three dollar signs. For "pbkdf2$100000$<32 hex>$<64 hex>" the parts are the
// count, a 16-byte salt and the 32-byte expected key.
bool VerifyPasswordHash(const std::string& stored, const std::string& plain) {
    const size_t a = stored.find('$');
    const size_t b = stored.find('$', a + 1);
    const size_t c = stored.find('$', b + 1);
    // An empty stored password, as the constructor gives, lacks the prefix and never verifies.
    if (stored.rfind("pbkdf2$", 0) != 0 || b == std::string::npos || c == std::string::npos) {
        return false;
    }
    const int iterations = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
    const auto salt = Unhex(stored.substr(b + 1, c - b - 1));
    const auto expected = Unhex(stored.substr(c + 1));
    // Rejects a non-positive count, an empty salt and any key that is not exactly 32 bytes, the
    // size derived below.
    if (iterations <= 0 || salt.empty() || expected.size() != 32) {
        return false;
    }
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(plain.data(), int(plain.size()), salt.data(), int(salt.size()), iterations, EVP_sha256(),
                          sizeof out, out) != 1) {
        return false;
    }
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(out, expected.data(), sizeof out) == 0;
}

// Starts with the users admin and viewer, both with empty passwords, so CheckPassword fails for
// them until SetPassword runs.
CMemoryServices::CMemoryServices() {
    users.push_back({"admin", "", 0, 0, 0});
    users.push_back({"viewer", "", 1, 0, 0});
}

// Integers and texts share one string map. A missing key gives def, and stored text that is not a
// number gives atoi's result, 0.
int CMemoryServices::GetParamInt(const char* key, int def) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = params.find(key);
    return it == params.end() ? def : std::atoi(it->second.c_str());
}

// The value is stored as decimal text, so GetParamText on the same key returns, for example, "42".
void CMemoryServices::SetParamInt(const char* key, int value) {
    std::lock_guard<std::mutex> g(m_lock);
    params[key] = std::to_string(value);
}

// def is used only when the key is absent, and must then point to a valid string.
std::string CMemoryServices::GetParamText(const char* key, const char* def) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = params.find(key);
    return it == params.end() ? std::string(def) : it->second;
}

void CMemoryServices::SetParamText(const char* key, const std::string& value) {
    std::lock_guard<std::mutex> g(m_lock);
    params[key] = value;
}

std::vector<UserRow> CMemoryServices::GetUsers() {
    std::lock_guard<std::mutex> g(m_lock);
    return users;
}

// Matches the userid exactly. out is left untouched when no user matches.
bool CMemoryServices::GetUser(const std::string& id, UserRow& out) {
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& u : users) {
        if (u.userid == id) {
            out = u;
            return true;
        }
    }
    return false;
}

// The first user in list order whose autologin equals 1 wins.
bool CMemoryServices::GetAutoLoginUser(UserRow& out) {
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& u : users) {
        if (u.autologin == 1) {
            out = u;
            return true;
        }
    }
    return false;
}

bool CMemoryServices::CheckPassword(const UserRow& row, const std::string& plain) {
    return VerifyPasswordHash(row.password, plain);
}

// Hashing runs before the lock is taken, so the lock is not held during the 100000-round
// derivation. The result is -1 both for an unknown id and for a failed hash.
int CMemoryServices::SetPassword(const std::string& id, const std::string& plain) {
    const std::string hash = HashPassword(plain);
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& u : users) {
        if (u.userid == id && !hash.empty()) {
            u.password = hash;
            return 0;
        }
    }
    return -1;
}

int CMemoryServices::SetAutoLogin(const std::string& id, int on) {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& u : users) {
        if (u.userid == id) {
            u.autologin = on;
            return 0;
        }
    }
    return -1;
}

std::string CMemoryServices::DeviceNameOfCamera(int cameraId) { return "camera " + std::to_string(cameraId); }

std::string CMemoryServices::GroupName(int groupId) { return "group " + std::to_string(groupId); }

// Each row is stamped with the user last given to SetLogUser.
int CMemoryServices::WriteLog(int type, int event, int object, const std::string& detail) {
    std::lock_guard<std::mutex> g(m_lock);
    logRows.push_back({type, event, object, detail, m_strUser});
    return 0;
}

void CMemoryServices::SetLogUser(const std::string& user) {
    std::lock_guard<std::mutex> g(m_lock);
    m_strUser = user;
}

std::string CMemoryServices::GetLogUser() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_strUser;
}

unsigned CMemoryServices::ReadDword(const char* name, unsigned def) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = dwords.find(name);
    return it == dwords.end() ? def : it->second;
}

void CMemoryServices::WriteDword(const char* name, unsigned value) {
    std::lock_guard<std::mutex> g(m_lock);
    dwords[name] = value;
}

// The text id is ignored, and the English default is returned as UTF-8.
QString CMemoryServices::Text(int, const char* englishDefault) { return QString::fromUtf8(englishDefault); }

// Replaces the menu contents with one checked English entry tagged cmdId 99, and returns the entry
// count.
int CMemoryServices::BuildLanguageMenu(QMenu* menu) {
    menu->clear();
    QAction* a = menu->addAction(QStringLiteral("English"));
    a->setProperty("cmdId", 99);
    a->setCheckable(true);
    a->setChecked(true);
    return 1;
}

int CMemoryServices::CpuUsage() {
    // Busy share of all processor time since the last call, from /proc/stat.
    static unsigned long long lastIdle = 0, lastTotal = 0;
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // Reads only the first line, the aggregate cpu line, whose fields after the label are
    // cumulative time counters.
    const QList<QByteArray> v = f.readLine().simplified().split(' ');
    unsigned long long total = 0, idle = 0;
    for (int i = 1; i < v.size(); ++i) {
        total += v[i].toULongLong();
        // Fields 4 and 5, idle and iowait, count as not busy.
        if (i == 4 || i == 5) {
            idle += v[i].toULongLong();
        }
    }
    // Uses deltas since the previous call. The first call measures from boot because the statics
    // start at 0. Example: total rising by 400 while idle rises by 300 gives 100*(400-300)/400 =
    // 25.
    const unsigned long long dt = total - lastTotal, di = idle - lastIdle;
    lastTotal = total;
    lastIdle = idle;
    return dt == 0 ? 0 : int(100 * (dt - di) / dt);
}

// Gives the used share of memory. With MemTotal 8000000 kB and MemAvailable 2000000 kB this is 75.
// A missing MemTotal gives 0.
int CMemoryServices::MemoryLoad() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    unsigned long long total = 0, avail = 0;
    while (!f.atEnd()) {
        const QList<QByteArray> v = f.readLine().simplified().split(' ');
        if (v.size() >= 2 && v[0] == "MemTotal:") {
            total = v[1].toULongLong();
        } else if (v.size() >= 2 && v[0] == "MemAvailable:") {
            avail = v[1].toULongLong();
        }
    }
    return total == 0 ? 0 : int(100 * (total - avail) / total);
}

namespace {
// The function-local static gives the process one holder, made on the first call.
std::unique_ptr<CShellServices>& Instance() {
    static std::unique_ptr<CShellServices> s;
    return s;
}
}  // namespace

// Without a prior SetServices, the first call installs the in-memory services.
CShellServices& Services() {
    if (!Instance()) {
        Instance() = std::make_unique<CMemoryServices>();
    }
    return *Instance();
}

// Any object installed before is destroyed here, so references taken from Services() before this
// call must not be used after it.
void SetServices(std::unique_ptr<CShellServices> services) { Instance() = std::move(services); }
