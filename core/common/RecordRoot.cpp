/*
 * Converts between the stored ';'-separated list of recording roots and a list of folders, falling
 * back to the Videos folder or home.
 */
#include "core/common/RecordRoot.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

std::string DefaultRecordRoot() {
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QDir(videos).exists())
        return videos.toStdString();
    return QDir::homePath().toStdString();
}

std::vector<std::string> RecordRootsFromParam(const std::string& value) {
    std::vector<std::string> roots;
    std::size_t start = 0;
    // <= lets the text after the last ';' be read, even when empty. "/a;;C:;/a/" yields "/a" and
    // the default root, and drops the repeated "/a".
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(';', start), value.size());
        std::string entry = value.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        if (entry.front() != '/')
            entry = DefaultRecordRoot();
        while (entry.size() > 1 && entry.back() == '/')
            entry.pop_back();
        if (std::find(roots.begin(), roots.end(), entry) == roots.end())
            roots.push_back(entry);
    }
    if (roots.empty())
        roots.push_back(DefaultRecordRoot());
    return roots;
}

std::string RecordRootsToParam(const std::vector<std::string>& roots) {
    std::string out;
    for (const std::string& r : roots) {
        // A root holding ';' would split when read back, so it is left out.
        if (r.empty() || r.find(';') != std::string::npos)
            continue;
        if (!out.empty())
            out += ';';
        out += r;
    }
    return out;
}
