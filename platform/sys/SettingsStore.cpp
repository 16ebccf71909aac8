/*
 * Turns a registry-style group and value name into one key of a per-user QSettings store, and
 * reads, writes, tests and removes values under that key. Each call opens its own QSettings on the
 * same fixed organization and application names, so no state is kept between calls.
 */
#include "sys/SettingsStore.h"

#include <QSettings>

namespace {

// Backslashes become slashes and trailing slashes are dropped, so "A\B\" and "A/B" both give
// "A/B/name". An empty group gives the bare name.
QString Key(const QString& group, const QString& name) {
    QString g = group;
    g.replace('\\', '/');
    while (g.endsWith('/'))
        g.chop(1);
    return g.isEmpty() ? name : g + "/" + name;
}

}  // namespace

quint32 CSettingsStore::ReadDword(const QString& group, const QString& name, quint32 defaultValue) {
    QSettings s("Ostrilane", "ZTX");
    bool ok = false;
    // A missing key and stored text that is not a number both make toUInt fail, and both return
    // the default.
    const quint32 v = s.value(Key(group, name)).toUInt(&ok);
    return ok ? v : defaultValue;
}

QString CSettingsStore::ReadString(const QString& group, const QString& name, const QString& defaultText) {
    QSettings s("Ostrilane", "ZTX");
    const QVariant v = s.value(Key(group, name));
    return v.isValid() ? v.toString() : defaultText;
}

QByteArray CSettingsStore::ReadBytes(const QString& group, const QString& name,
                                     const QByteArray& defaultValue) {
    QSettings s("Ostrilane", "ZTX");
    const QVariant v = s.value(Key(group, name));
    return v.isValid() ? v.toByteArray() : defaultValue;
}

bool CSettingsStore::WriteValue(const QString& group, const QString& name, const QVariant& value) {
    QSettings s("Ostrilane", "ZTX");
    s.setValue(Key(group, name), value);
    // Flushing first makes status() report the result of writing the file, not only the in-memory
    // change.
    s.sync();
    return s.status() == QSettings::NoError && s.isWritable();
}

bool CSettingsStore::Contains(const QString& group, const QString& name) {
    QSettings s("Ostrilane", "ZTX");
    return s.contains(Key(group, name));
}

bool CSettingsStore::Remove(const QString& group, const QString& name) {
    QSettings s("Ostrilane", "ZTX");
    s.remove(Key(group, name));
    s.sync();
    return s.status() == QSettings::NoError;
}

QString CSettingsStore::FilePath() {
    QSettings s("Ostrilane", "ZTX");
    return s.fileName();
}
