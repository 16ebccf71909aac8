/*
 * Maps registry-style reads and writes onto the settings store. Each call turns root and sub-key
 * into a store group and passes the value name through. Empty names get the default back, or a
 * failure.
 */
#include "core/common/Registry.h"

#include "sys/SettingsStore.h"

namespace {

QString Group(RegRoot root, const QString& subKey) {
    QString g = subKey;
    g.replace('\\', '/');
    // "SOFTWARE\\Ostrilane\\ZTX" under LocalMachine becomes "MACHINE/SOFTWARE/Ostrilane/ZTX";
    // under CurrentUser it has no prefix.
    return root == RegRoot::LocalMachine ? "MACHINE/" + g : g;
}

}  // namespace

quint32 CRegistry::ReadDword(RegRoot root, const QString& subKey, const QString& valueName,
                             quint32 defaultValue) const {
    if (subKey.isEmpty() || valueName.isEmpty())
        return defaultValue;
    return CSettingsStore::ReadDword(Group(root, subKey), valueName, defaultValue);
}

QString CRegistry::ReadString(RegRoot root, const QString& subKey, const QString& valueName,
                              const QString& defaultText, int bufferChars) const {
    // Mirrors a buffer that also holds the terminating zero: 260 keeps 259 characters, and zero or
    // less keeps none.
    const int limit = bufferChars > 0 ? bufferChars - 1 : 0;
    if (subKey.isEmpty() || valueName.isEmpty())
        return defaultText.left(limit);
    return CSettingsStore::ReadString(Group(root, subKey), valueName, defaultText).left(limit);
}

int CRegistry::WriteDword(RegRoot root, const QString& subKey, const QString& valueName,
                          quint32 value) const {
    return WriteValue(root, subKey, valueName, QVariant::fromValue(value));
}

int CRegistry::WriteValue(RegRoot root, const QString& subKey, const QString& valueName,
                          const QVariant& value) const {
    // Both writers pass through here, so an empty sub-key or value name fails before the store is
    // touched.
    if (CreateKey(root, subKey) == 0 || valueName.isEmpty())
        return 0;
    return CSettingsStore::WriteValue(Group(root, subKey), valueName, value) ? 1 : 0;
}

int CRegistry::CreateKey(RegRoot root, const QString& subKey) const {
    return subKey.isEmpty() ? 0 : 1;
}
