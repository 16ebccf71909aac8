/*
 * Creates the database only when dbPath is absent: the schema runs in one transaction on a
 * per-process temporary file beside the target, renamed into place only after success and only if
 * no database appeared meanwhile.
 */
#include "SchemaLoader.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

int CreateDatabaseFromSchema(const char* schemaPath, const char* dbPath, std::string* error) {
    std::error_code ec;
    // The error-code overloads keep filesystem failures from throwing.
    if (std::filesystem::exists(dbPath, ec))
        return 1;
    std::ifstream in(schemaPath);
    if (!in) {
        if (error)
            *error = std::string("cannot read ") + schemaPath;
        return -1;
    }
    std::stringstream sql;
    sql << in.rdbuf();
    // Build beside the target and rename, so a failure never leaves a half-made database.
    const std::string tmp = std::string(dbPath) + ".tmp" + std::to_string(getpid());
    // Drops a leftover from an earlier run with the same process id.
    std::filesystem::remove(tmp, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        if (error)
            *error = std::string("cannot create ") + tmp;
        // Closing is needed even after a failed open, which may still hand back a handle.
        sqlite3_close(db);
        return -1;
    }
    char* msg = nullptr;
    // BEGIN and COMMIT make the whole schema apply or none of it.
    const std::string script = "BEGIN;\n" + sql.str() + "\nCOMMIT;";
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK && error)
        *error = msg ? msg : "schema failed";
    sqlite3_free(msg);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::filesystem::remove(tmp, ec);
        return -1;
    }
    if (std::filesystem::exists(dbPath, ec)) {  // made meanwhile by someone else: keep theirs
        std::filesystem::remove(tmp, ec);
        return 1;
    }
    std::filesystem::rename(tmp, dbPath, ec);
    if (ec) {
        if (error)
            *error = ec.message();
        std::filesystem::remove(tmp, ec);
        return -1;
    }
    return 0;
}
