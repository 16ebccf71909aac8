#pragma once

// The program's own flags, kept where the registry kept them: the per-user settings store
// (platform/sys/SettingsStore.h). A sub-key such as "SOFTWARE\\Ostrilane\\ZTX" is a group.
//
//   CRegistry reg;
//   bool hide = reg.ReadDword(RegRoot::CurrentUser, kRegProductKey, "HidePTZTool", 0) != 0;
//   reg.WriteDword(RegRoot::CurrentUser, kRegProductKey, "DeleteOldFiles", 1);

#include <QString>
#include <QVariant>

enum class RegRoot { CurrentUser, LocalMachine };

inline constexpr const char* kRegProductKey = "SOFTWARE\\Ostrilane\\ZTX";
inline constexpr const char* kRegHidePlayToolbar = "HidePlayToolbar";
inline constexpr const char* kRegHidePtzTool = "HidePTZTool";
inline constexpr const char* kRegDeleteOldFiles = "DeleteOldFiles";

class CRegistry {
public:
    quint32 ReadDword(RegRoot root, const QString& subKey, const QString& valueName,
                      quint32 defaultValue) const;
    // At most bufferChars-1 characters of the value (or of defaultText when it is missing).
    QString ReadString(RegRoot root, const QString& subKey, const QString& valueName,
                       const QString& defaultText, int bufferChars = 260) const;
    // 1 written, 0 failure (also for an empty sub-key).
    int WriteDword(RegRoot root, const QString& subKey, const QString& valueName, quint32 value) const;
    int WriteValue(RegRoot root, const QString& subKey, const QString& valueName,
                   const QVariant& value) const;
    // 1 when the key can be used, 0 for an empty sub-key. Keys exist implicitly in the store.
    int CreateKey(RegRoot root, const QString& subKey) const;
};
