#pragma once

// The event log's rows of two kinds (such as a loss and its return), in the order written, as
// (event, detail). Test thread only.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/db/Db.h"
#include "users/log/LogWriter.h"

inline std::vector<std::pair<int, std::string>> EventRowsOf(int event, int otherEvent) {
    LogRecord* rows = nullptr;
    int count = 0;
    std::map<int, std::pair<int, std::string>> byId;
    if (DbGetLogs(&rows, &count, kLogTypeEvent, "1970-01-01", "9999-12-31") == 0) {
        for (int i = 0; i < count; ++i) {
            if (rows[i].event == event || rows[i].event == otherEvent) {
                byId[rows[i].id] = {rows[i].event, rows[i].detail};
            }
        }
        delete[] rows;
    }
    std::vector<std::pair<int, std::string>> out;
    for (auto& [id, row] : byId) {
        out.push_back(row);
    }
    return out;
}
