#pragma once

// A small INI reader/writer for the language files: "[Section]" headers and "key=value" lines,
// UTF-8 (with or without BOM) or UTF-16 LE/BE with BOM. Keys and sections compare without case.
// Values are kept as written (no escapes), so keys like "|1|3" work; a value wrapped in double
// quotes loses them and keeps its leading and trailing blanks.

#include <QHash>
#include <QString>

class CIniFile {
public:
    // false when the file cannot be read; the object is then empty.
    bool Load(const QString& path);
    QString Value(const QString& section, const QString& key, const QString& defaultText = QString()) const;
    bool Contains(const QString& section, const QString& key) const;
    void SetValue(const QString& section, const QString& key, const QString& value);
    // Writes UTF-8; false on failure.
    bool Save(const QString& path) const;

    // Decodes the bytes of an INI file by its BOM (UTF-8 without BOM by default).
    static QString Decode(const QByteArray& bytes);

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
        QHash<QString, int> index;  // lower-case key -> entry
    };
    Section* Find(const QString& section);
    const Section* Find(const QString& section) const;

    QList<Section> m_sections;
};
