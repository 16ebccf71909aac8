/*
 * Implements CShellServices with in-memory maps and vectors, each override locking m_lock around
 * the data it touches. Parameters are kept as text, users as a seeded list, and log rows are
 * stamped with the current log user. Services() returns the process-wide instance, creating a
 * CMemoryServices the first time none has been installed; SetServices replaces it.
 */
#include "core/services/MemoryServices.h"

#include <QFile>
#include <QMenu>
#include <QTextStream>

#include "core/common/PasswordHash.h"
#include "core/common/SystemGauges.h"

CMemoryServices::CMemoryServices() {
    // Seeds two users with empty password fields; the other values fill UserRow in its declaration
    // order.
    users.push_back({"admin", "", 0, 0, 0});
    users.push_back({"viewer", "", 1, 0, 0});
}

int CMemoryServices::GetParamInt(const char* key, int def) {
    std::lock_guard<std::mutex> g(m_lock);
    auto it = params.find(key);
    // A missing key gives def, but stored non-numeric text gives 0 through atoi: "abc" returns 0,
    // not def.
    return it == params.end() ? def : std::atoi(it->second.c_str());
}

void CMemoryServices::SetParamInt(const char* key, int value) {
    std::lock_guard<std::mutex> g(m_lock);
    // Ints are stored as decimal text, so SetParamInt("x",7) makes GetParamText("x") return "7".
    params[key] = std::to_string(value);
}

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
    // Returns a copy, so callers can keep it after the lock is released.
    return users;
}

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

bool CMemoryServices::GetAutoLoginUser(UserRow& out) {
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& u : users) {
        // Only an autologin of exactly 1 counts; the first such user in list order is returned.
        if (u.autologin == 1) {
            out = u;
            return true;
        }
    }
    return false;
}

bool CMemoryServices::CheckPassword(const UserRow& row, const std::string& plain) {
    return PasswordHashCheck(plain, row.password, nullptr) == 1;
}

int CMemoryServices::SetPassword(const std::string& id, const std::string& plain) {
    // Hashing happens before the lock is taken. An empty hash leaves every user unchanged and
    // returns -1, as does failPasswordWrites.
    const std::string hash = PasswordHashMake(plain);
    std::lock_guard<std::mutex> g(m_lock);
    if (failPasswordWrites)
        return -1;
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
            // Stores any int; GetAutoLoginUser treats only 1 as on.
            u.autologin = on;
            return 0;
        }
    }
    return -1;
}

std::string CMemoryServices::DeviceNameOfCamera(int cameraId) {
    return "camera " + std::to_string(cameraId);
}

std::string CMemoryServices::GroupName(int groupId) {
    return "group " + std::to_string(groupId);
}

int CMemoryServices::WriteLog(int type, int event, int object, const std::string& detail) {
    std::lock_guard<std::mutex> g(m_lock);
    // Each row records the user set by SetLogUser at the moment of writing, which is empty until
    // one is set.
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

QString CMemoryServices::Text(int, const char* englishDefault) {
    return QString::fromUtf8(englishDefault);
}

int CMemoryServices::BuildLanguageMenu(QMenu* menu) {
    // Replaces the menu's contents with one checked "English" action carrying cmdId 99.
    menu->clear();
    QAction* a = menu->addAction(QStringLiteral("English"));
    a->setProperty("cmdId", 99);
    a->setCheckable(true);
    a->setChecked(true);
    return 1;
}

int CMemoryServices::CpuUsage() {
    // One CCpuUsage, built on the first call, serves every later call.
    static CCpuUsage cpu;
    return cpu.GetCpuUsage();
}

int CMemoryServices::MemoryLoad() {
    return GetMemoryLoad();
}

namespace {
std::unique_ptr<CShellServices>& Instance() {
    static std::unique_ptr<CShellServices> s;
    return s;
}
}  // namespace

CShellServices& Services() {
    // Also creates a fresh CMemoryServices after SetServices(nullptr).
    if (!Instance()) {
        Instance() = std::make_unique<CMemoryServices>();
    }
    return *Instance();
}

void SetServices(std::unique_ptr<CShellServices> services) {
    // The previous instance is destroyed, so a reference taken earlier from Services() then refers
    // to a destroyed object.
    Instance() = std::move(services);
}
