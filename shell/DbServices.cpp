/*
 * Adapts the C-style database, log writer, registry and language calls to the CShellServices
 * interface. Fixed-size records are zeroed, filled by the Db functions and copied into std::string
 * or UserRow values. A Db call signals success by returning 0, and each lookup here turns any
 * other result into false, -1, 0 or an empty string instead of passing the code on.
 */
#include "shell/DbServices.h"

#include <QMenuBar>
#include <cstring>

#include "core/common/Registry.h"
#include "core/common/UserPasswords.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "users/log/LogWriter.h"

namespace {
// Copies the five user fields into a UserRow; the userid char array becomes a std::string that
// ends at its first zero byte.
UserRow FromRecord(const UserRecord& r) {
    UserRow u;
    u.userid = r.userid;
    u.password = r.password;
    u.usertype = r.usertype;
    u.islocked = r.islocked;
    u.autologin = r.autologin;
    return u;
}

// The record is zeroed first, so the key that strncpy copies in, cut to one byte less than the
// field, always ends in a zero; a longer id is looked up truncated.
bool ReadUser(const std::string& id, UserRecord& rec) {
    std::memset(&rec, 0, sizeof rec);
    std::strncpy(rec.userid, id.c_str(), sizeof rec.userid - 1);
    return DbGetUserById(&rec) == 0;
}
}  // namespace

bool CDbServices::CheckDatabase(std::string* message) {
    return DbCheckDatabase(message) == 0;
}

// v starts at def, so a failed read still returns the default.
int CDbServices::GetParamInt(const char* key, int def) {
    int v = def;
    DbGetParamInt(key, &v, def);
    return v;
}

void CDbServices::SetParamInt(const char* key, int value) {
    DbSetParamInt(key, value);
}

// The buffer is prefilled with def, cut to 511 characters, so the default stands even when the Db
// call leaves the buffer untouched.
std::string CDbServices::GetParamText(const char* key, const char* def) {
    char buf[512];
    std::strncpy(buf, def, sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    DbGetParamString(buf, sizeof buf, key, def);
    return buf;
}

void CDbServices::SetParamText(const char* key, const std::string& value) {
    DbSetParamString(key, value.c_str());
}

// The Db call hands over an array of n records, which is freed here with delete[] after copying;
// on failure the result is an empty vector.
std::vector<UserRow> CDbServices::GetUsers() {
    std::vector<UserRow> out;
    UserRecord* rows = nullptr;
    int n = 0;
    if (DbGetUsers(&rows, &n) == 0) {
        for (int i = 0; i < n; ++i) {
            out.push_back(FromRecord(rows[i]));
        }
        delete[] rows;
    }
    return out;
}

// userid is taken from the requested id rather than from the record, whose copy may have been
// truncated.
bool CDbServices::GetUser(const std::string& id, UserRow& out) {
    UserRecord rec;
    if (!ReadUser(id, rec)) {
        return false;
    }
    out = FromRecord(rec);
    out.userid = id;
    return true;
}

bool CDbServices::GetAutoLoginUser(UserRow& out) {
    UserRecord rec;
    std::memset(&rec, 0, sizeof rec);
    if (DbGetAutoLoginUser(&rec) != 0) {
        return false;
    }
    out = FromRecord(rec);
    return true;
}

// Only a result of exactly 1 counts as a match, and only the row's userid is passed on, not its
// password field.
bool CDbServices::CheckPassword(const UserRow& row, const std::string& plain) {
    // An older stored form that matches is rewritten as a hash by the check itself.
    return UserCheckPassword(row.userid.c_str(), plain.c_str(), nullptr) == 1;
}

// The user is read first so that the current autologin flag is passed along unchanged; an unknown
// id gives -1 without touching the password.
int CDbServices::SetPassword(const std::string& id, const std::string& plain) {
    UserRecord rec;
    if (!ReadUser(id, rec)) {
        return -1;
    }
    return UserSetPassword(id.c_str(), plain.c_str(), rec.autologin);
}

int CDbServices::SetAutoLogin(const std::string& id, int on) {
    return UserSetAutoLogin(id.c_str(), on);
}

std::string CDbServices::DeviceNameOfCamera(int cameraId) {
    DeviceRecord rec;
    std::memset(&rec, 0, sizeof rec);
    return DbGetDeviceByCameraId(cameraId, &rec) == 0 ? std::string(rec.name) : std::string();
}

std::string CDbServices::GroupName(int groupId) {
    GroupRecord rec;
    std::memset(&rec, 0, sizeof rec);
    if (DbGetGroupById(groupId, &rec) == 0) {
        return rec.name;
    }
    // A group deleted just now is still named in its deletion's log row.
    return DbGetDeletedGroupName(groupId, &rec) == 0 ? std::string(rec.name) : std::string();
}

// Also 0 when the count cannot be read.
int CDbServices::CountGroups() {
    int n = 0;
    return DbCountGroups(&n) == 0 ? n : 0;
}

int CDbServices::WriteLog(int type, int event, int object, const std::string& detail) {
    return GetLogWriter().WriteLog(type, event, object, detail.c_str(), nullptr);
}

void CDbServices::SetLogUser(const std::string& user) {
    GetLogWriter().SetUserName(user.c_str());
}

std::string CDbServices::GetLogUser() {
    char buf[64] = {0};
    GetLogWriter().GetUserName(buf, sizeof buf);
    return buf;
}

// Values live under the current user's product key, and each read or write makes its own
// CRegistry.
unsigned CDbServices::ReadDword(const char* name, unsigned def) {
    return CRegistry().ReadDword(RegRoot::CurrentUser, kRegProductKey, name, def);
}

void CDbServices::WriteDword(const char* name, unsigned value) {
    CRegistry().WriteDword(RegRoot::CurrentUser, kRegProductKey, name, value);
}

QString CDbServices::Text(int id, const char* englishDefault) {
    return GetPromptText(id, QString::fromUtf8(englishDefault));
}

void CDbServices::TranslateWindow(QWidget* w, const char* section) {
    ::TranslateWindow(w, QString::fromLatin1(section));
}

// A widget that is not a QMenuBar, or a null pointer, is ignored.
void CDbServices::TranslateMenu(QWidget* menuBar, const char* section) {
    if (auto* bar = qobject_cast<QMenuBar*>(menuBar)) {
        ::TranslateMenu(bar, QString::fromLatin1(section));
    }
}

int CDbServices::BuildLanguageMenu(QMenu* menu) {
    return ::BuildLanguageMenu(menu);
}

void CDbServices::SelectLanguage(const QString& name) {
    ::SelectLanguage(name);
}

void CDbServices::LoadSavedLanguage() {
    ::LoadSavedLanguage();
}

// The same m_cpu object serves every call, so whatever it keeps between readings lasts as long as
// this object.
int CDbServices::CpuUsage() {
    return m_cpu.GetCpuUsage();
}

int CDbServices::MemoryLoad() {
    return GetMemoryLoad();
}
