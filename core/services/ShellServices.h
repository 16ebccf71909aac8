#pragma once

// What the shell, login and rights need from the settings database, the language files, the
// event log and the settings store, behind one interface so that each can be replaced in
// tests. Services() is the program's instance; SetServices() replaces it.

#include <QString>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QMenu;

struct UserRow {
    std::string userid;
    std::string password;  // stored form (hash); empty when no password was ever set
    int usertype = 0;
    int islocked = 0;
    int autologin = 0;
};

class CShellServices {
public:
    virtual ~CShellServices() = default;

    // Whether the settings database can be used; otherwise false and, in message, what is
    // wrong and where the file is. Looks only: the file is never changed.
    virtual bool CheckDatabase(std::string* message) {
        (void)message;
        return true;
    }

    // Settings (param table).
    virtual int GetParamInt(const char* key, int def) = 0;
    virtual void SetParamInt(const char* key, int value) = 0;
    virtual std::string GetParamText(const char* key, const char* def) = 0;
    virtual void SetParamText(const char* key, const std::string& value) = 0;

    // Users. Passwords are given in plain and kept as salted hashes.
    virtual std::vector<UserRow> GetUsers() = 0;
    virtual bool GetUser(const std::string& id, UserRow& out) = 0;
    virtual bool GetAutoLoginUser(UserRow& out) = 0;
    virtual bool CheckPassword(const UserRow& row, const std::string& plain) = 0;
    virtual int SetPassword(const std::string& id, const std::string& plain) = 0;
    virtual int SetAutoLogin(const std::string& id, int on) = 0;

    // Names for event-log rows.
    virtual std::string DeviceNameOfCamera(int cameraId) = 0;
    virtual std::string GroupName(int groupId) = 0;
    virtual int CountGroups() = 0;

    // Event log.
    virtual int WriteLog(int type, int event, int object, const std::string& detail) = 0;
    virtual void SetLogUser(const std::string& user) = 0;
    virtual std::string GetLogUser() = 0;

    // Settings store (the registry's current-user key).
    virtual unsigned ReadDword(const char* name, unsigned def) = 0;
    virtual void WriteDword(const char* name, unsigned value) = 0;

    // Language.
    virtual QString Text(int id, const char* englishDefault) = 0;
    virtual void TranslateWindow(QWidget* w, const char* section) = 0;
    virtual void TranslateMenu(QWidget* menuBar, const char* section) = 0;
    // Fills the language menu with actions whose "cmdId" is 99 and up; returns their count.
    virtual int BuildLanguageMenu(QMenu* menu) = 0;
    virtual void SelectLanguage(const QString& name) = 0;
    virtual void LoadSavedLanguage() = 0;

    // Gauges in percent.
    virtual int CpuUsage() = 0;
    virtual int MemoryLoad() = 0;
};

CShellServices& Services();
void SetServices(std::unique_ptr<CShellServices> services);

// Event-log codes used by the shell.
enum : int {
    LOG_EVENT_LOGIN = 0,
    LOG_EVENT_LOGOUT = 1,
    LOG_EVENT_LOCK = 2,
    LOG_EVENT_UNLOCK = 3,
    LOG_EVENT_ADD = 4,
    LOG_EVENT_DELETE = 5,
    LOG_EVENT_MODIFY = 6,
    LOG_OBJECT_NONE = -1,
    LOG_OBJECT_CAMERA = 0,
    LOG_OBJECT_GROUP = 1,
};
