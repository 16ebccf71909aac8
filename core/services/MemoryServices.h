/*
 * Declares CMemoryServices, whose data members are public so code can seed or inspect params,
 * dwords, users, log rows and groupCount directly. The overrides read and change the same members
 * under m_lock, while direct member access takes no lock. CountGroups and SelectLanguage also
 * touch their members without the lock.
 */
#pragma once

// Shell services kept in memory: the stand-alone fallback and the tests' fixture.

#include <QSettings>
#include <map>
#include <mutex>

#include "core/services/ShellServices.h"

// One row per WriteLog call, with user copied from the log user current at that call.
struct LogRow {
    int type;
    int event;
    int object;
    std::string detail;
    std::string user;
};

class CMemoryServices : public CShellServices {
public:
    CMemoryServices();

    int GetParamInt(const char* key, int def) override;
    void SetParamInt(const char* key, int value) override;
    std::string GetParamText(const char* key, const char* def) override;
    void SetParamText(const char* key, const std::string& value) override;
    std::vector<UserRow> GetUsers() override;
    bool GetUser(const std::string& id, UserRow& out) override;
    bool GetAutoLoginUser(UserRow& out) override;
    bool CheckPassword(const UserRow& row, const std::string& plain) override;
    int SetPassword(const std::string& id, const std::string& plain) override;
    int SetAutoLogin(const std::string& id, int on) override;
    std::string DeviceNameOfCamera(int cameraId) override;
    std::string GroupName(int groupId) override;
    // Returns groupCount, which starts at 1, without locking.
    int CountGroups() override { return groupCount; }
    int groupCount = 1;
    int WriteLog(int type, int event, int object, const std::string& detail) override;
    void SetLogUser(const std::string& user) override;
    std::string GetLogUser() override;
    unsigned ReadDword(const char* name, unsigned def) override;
    void WriteDword(const char* name, unsigned value) override;
    QString Text(int id, const char* englishDefault) override;
    void TranslateWindow(QWidget*, const char*) override {}
    void TranslateMenu(QWidget*, const char*) override {}
    int BuildLanguageMenu(QMenu* menu) override;
    // Only stores the name; Text and BuildLanguageMenu do not read it.
    void SelectLanguage(const QString& name) override { m_strLanguage = name; }
    void LoadSavedLanguage() override {}
    int CpuUsage() override;
    int MemoryLoad() override;

    std::vector<LogRow> logRows;
    std::map<std::string, std::string> params;
    std::map<std::string, unsigned> dwords;
    std::vector<UserRow> users;
    // When true, SetPassword returns -1 and leaves every password unchanged.
    bool failPasswordWrites = false;  // a test's full disk
    QString m_strLanguage = QStringLiteral("English");

private:
    // Not recursive: an override holding it must not call another override that locks it.
    std::mutex m_lock;
    std::string m_strUser;
};
