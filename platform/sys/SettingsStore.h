#pragma once

// The per-user settings store that stands where the registry stood: QSettings("Ostrilane",
// "ZTX") (~/.config/Ostrilane/ZTX.conf). A registry sub-key becomes a group; value names stay.
//
//   CSettingsStore::ReadDword("SOFTWARE/Ostrilane/ZTX", "HidePTZTool", 0);

#include <QString>
#include <QVariant>

class CSettingsStore {
public:
    static quint32 ReadDword(const QString& group, const QString& name, quint32 defaultValue);
    static QString ReadString(const QString& group, const QString& name, const QString& defaultText);
    static QByteArray ReadBytes(const QString& group, const QString& name, const QByteArray& defaultValue);
    // false when the store cannot be written.
    static bool WriteValue(const QString& group, const QString& name, const QVariant& value);
    static bool Contains(const QString& group, const QString& name);
    static bool Remove(const QString& group, const QString& name);
    // Path of the backing file.
    static QString FilePath();
};
