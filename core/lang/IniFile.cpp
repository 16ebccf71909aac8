/*
 * Parses a language INI file into an ordered list of sections. Each section keeps its entries in
 * file order plus an index of lower-case keys, so lookups ignore case while Save writes keys back
 * with their first spelling and order. Load decodes the bytes by their BOM, splits them on any
 * line ending and fills the sections. Value, Contains and SetValue each find a section by a linear
 * case-insensitive search. Save writes everything as UTF-8 through a save file that replaces the
 * target only on commit.
 */
#include "core/lang/IniFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;  // language files are small; refuse giants

}  // namespace

QString CIniFile::Decode(const QByteArray& bytes) {
    // The BOM is cut off before decoding, so it never ends up inside the first section name.
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

bool CIniFile::Load(const QString& path) {
    m_sections.clear();
    QFile f(path);
    // m_sections was cleared first, so a failed open or an oversized file leaves the object empty
    // instead of holding an earlier file.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return false;
    const QString text = Decode(f.readAll());
    Section* current = nullptr;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const int end = line.indexOf(']');
            // A header without ']' is skipped and current stays on the previous section, so the
            // keys that follow land there.
            if (end < 0)
                continue;
            const QString name = line.mid(1, end - 1).trimmed();
            // A repeated header reopens the existing section, merging the keys of both.
            current = Find(name);
            if (current == nullptr) {
                m_sections.append(Section{name, {}, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const int eq = line.indexOf('=');
        // Keys before any header are dropped, as are lines with no '=' or with '=' as the first
        // character (an empty key).
        if (current == nullptr || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Surrounding double quotes keep leading and trailing blanks of a text.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // The first occurrence wins, as the private-profile functions did.
        if (!current->index.contains(key.toLower())) {
            current->index.insert(key.toLower(), current->entries.size());
            current->entries.append({key, value});
        }
    }
    return true;
}

CIniFile::Section* CIniFile::Find(const QString& section) {
    for (Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const CIniFile::Section* CIniFile::Find(const QString& section) const {
    for (const Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

QString CIniFile::Value(const QString& section, const QString& key, const QString& defaultText) const {
    const Section* s = Find(section);
    if (s == nullptr)
        return defaultText;
    const auto it = s->index.constFind(key.toLower());
    // The index holds a position in entries, so "CAPTION" finds an entry stored as "Caption"
    // through the lower-case key "caption".
    return it == s->index.constEnd() ? defaultText : s->entries.at(*it).second;
}

bool CIniFile::Contains(const QString& section, const QString& key) const {
    const Section* s = Find(section);
    return s != nullptr && s->index.contains(key.toLower());
}

void CIniFile::SetValue(const QString& section, const QString& key, const QString& value) {
    Section* s = Find(section);
    if (s == nullptr) {
        // A new section or key keeps the caller's spelling. An existing key keeps its first
        // spelling, and only its value changes.
        m_sections.append(Section{section, {}, {}});
        s = &m_sections.last();
    }
    const auto it = s->index.constFind(key.toLower());
    if (it != s->index.constEnd()) {
        s->entries[*it].second = value;
    } else {
        s->index.insert(key.toLower(), s->entries.size());
        s->entries.append({key, value});
    }
}

bool CIniFile::Save(const QString& path) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out;
    for (const Section& s : m_sections) {
        out += "[" + s.name.toUtf8() + "]\n";
        for (const auto& e : s.entries) {
            const QString& v = e.second;
            // Values with outer blanks, or ones already wrapped in quotes, are quoted so that Load
            // returns the same text: " a" is written as "" a"" and "x" (quotes included) as ""x"".
            const bool quote = v != v.trimmed() || (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'));
            out += e.first.toUtf8() + "=" + (quote ? "\"" + v.toUtf8() + "\"" : v.toUtf8()) + "\n";
        }
        out += "\n";
    }
    f.write(out);
    // Write errors surface at commit, which then leaves the old file in place.
    return f.commit();
}
