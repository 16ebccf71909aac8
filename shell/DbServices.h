/*
 * Declares the concrete shell services: one class that overrides each CShellServices method by
 * forwarding to the settings database, the language functions, the log writer, the per-user
 * registry store or the system gauges. Lookups report failure only through their return value, as
 * false, -1, 0 or an empty string.
 */
#pragma once

#include "core/common/SystemGauges.h"
#include "core/services/ShellServices.h"

// The shell's services over the settings database, the language files, the log writer and
// the settings store.
class CDbServices : public CShellServices {
public:
    bool CheckDatabase(std::string* message) override;
    int GetParamInt(const char* key, int def) override;
    void SetParamInt(const char* key, int value) override;
    std::string GetParamText(const char* key, const char* def) override;
    void SetParamText(const char* key, const std::string& value) override;
    std::vector<UserRow> GetUsers() override;
    bool GetUser(const std::string& id, UserRow& out) override;
    bool GetAutoLoginUser(UserRow& out) override;
    bool CheckPassword(const UserRow& row, const std::string& plain) override;
    // Returns -1 when the id is not in the database, otherwise the password store's own result.
    int SetPassword(const std::string& id, const std::string& plain) override;
    int SetAutoLogin(const std::string& id, int on) override;
    std::string DeviceNameOfCamera(int cameraId) override;
    std::string GroupName(int groupId) override;
    int CountGroups() override;
    int WriteLog(int type, int event, int object, const std::string& detail) override;
    void SetLogUser(const std::string& user) override;
    std::string GetLogUser() override;
    unsigned ReadDword(const char* name, unsigned def) override;
    void WriteDword(const char* name, unsigned value) override;
    QString Text(int id, const char* englishDefault) override;
    void TranslateWindow(QWidget* w, const char* section) override;
    void TranslateMenu(QWidget* menuBar, const char* section) override;
    int BuildLanguageMenu(QMenu* menu) override;
    void SelectLanguage(const QString& name) override;
    void LoadSavedLanguage() override;
    int CpuUsage() override;
    int MemoryLoad() override;

private:
    // The CPU gauge behind CpuUsage and the only state the class holds; MemoryLoad needs none.
    CCpuUsage m_cpu;
};
