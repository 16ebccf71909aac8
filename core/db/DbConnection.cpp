/*
 * Opens the settings database for one serialized turn, runs statements and transactions on it, and
 * checks the file before use. A CDbConnection holds g_csDatabase from construction to destruction.
 * CDbQuery borrows that connection's handle for the statements of the same turn. The transaction
 * flag lives in the connection, so Commit, Rollback and the destructor agree on whether one is
 * open. Open failures are traced once per distinct message, and DbCheckDatabase opens the file
 * read-only under the same lock and turns any problem into a message for the user.
 */
#include "core/db/DbConnection.h"

#include <cstring>
#include <filesystem>

#include "core/log/Trace.h"
#include "os/ProgramDir.h"

std::mutex g_csDatabase;

namespace {

// Remembers the last open failure so that a missing database is traced once, not per statement.
std::mutex g_failLock;
std::string g_lastFailure;

// Only a message that differs from the last one is traced, so repeated failed opens of the same
// file log one line. A change of reason, such as missing and then locked, is traced again.
void TraceOpenFailure(const std::string& path) {
    std::error_code ec;
    const std::string why =
        std::filesystem::exists(path, ec) ? "cannot be opened (unreadable or locked)" : "is missing";
    std::lock_guard lock(g_failLock);
    const std::string text = path + " " + why;
    if (text == g_lastFailure)
        return;
    g_lastFailure = text;
    TraceA(1, "settings database %s", text.c_str());
}

}  // namespace

std::string DbFilePath() {
    return OsProgramPath("camera.sqlite");
}

// m_lock locks g_csDatabase before the body runs and is released only after the destructor body,
// so the open, every statement and the close happen inside one turn.
CDbConnection::CDbConnection() : m_lock(g_csDatabase) {
    const std::string path = DbFilePath();
    if (sqlite_open(path.c_str(), &m_pDb) != 0) {
        m_pDb = nullptr;
        TraceOpenFailure(path);
    }
}

CDbConnection::~CDbConnection() {
    if (m_pDb != nullptr) {
        if (m_bInTransaction)
            sqlite_execute(m_pDb, "ROLLBACK");
        sqlite_close(m_pDb);
    }
}

int CDbConnection::Execute(const char* sql, SqlValues values) {
    if (m_pDb == nullptr)
        return -1;
    return sqlite_execute(m_pDb, sql, values);
}

int CDbConnection::LastInsertId() const {
    return m_pDb != nullptr ? static_cast<int>(sqlite3_last_insert_rowid(m_pDb)) : -1;
}

int CDbConnection::Begin() {
    // IMMEDIATE takes the write lock at the start of the transaction instead of at its first
    // write.
    if (Execute("BEGIN IMMEDIATE") != 0)
        return -1;
    m_bInTransaction = true;
    return 0;
}

int CDbConnection::Commit() {
    // On a failed COMMIT the flag stays set, so a later Rollback or the destructor still ends the
    // transaction.
    if (Execute("COMMIT") != 0)
        return -1;
    m_bInTransaction = false;
    return 0;
}

void CDbConnection::Rollback() {
    if (!m_bInTransaction)
        return;
    Execute("ROLLBACK");
    m_bInTransaction = false;
}

CDbQuery::~CDbQuery() {
    sqlite_clear(m_pStmt);
}

int CDbQuery::Run(const CDbConnection& db, const char* sql, SqlValues values) {
    // Clearing the previous statement first lets one CDbQuery run several queries in a row.
    sqlite_clear(m_pStmt);
    m_pStmt = nullptr;
    if (!db.IsOpen())
        return -1;
    return sqlite_query_record(db.Handle(), sql, values, &m_pStmt, nullptr);
}

int CDbQuery::Next() {
    return sqlite_query_next(m_pStmt);
}

int CDbQuery::Int(int column) const {
    return sqlite_query_int(m_pStmt, column);
}

void CDbQuery::Text(int column, char* buffer, int size) const {
    sqlite_query_data(m_pStmt, column, buffer, size);
}

int GetDbFilePath(char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return -1;
    const std::string path = DbFilePath();
    // The buffer must also hold the terminator: a 10-character path needs a size of at least 11.
    if (path.size() >= std::size_t(size))
        return -1;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

int DbCheckDatabase(std::string* message) {
    const std::string path = DbFilePath();
    std::string text;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        text =
            "The settings database \"" + path + "\" is missing. Reinstall the program or restore the file.";
    } else {
        // Read-only: the check must never change the user's file (not even by rolling back a
        // journal left beside it).
        std::lock_guard<std::mutex> lock(g_csDatabase);
        // Holding g_csDatabase keeps CDbConnections of other threads off the file during the
        // check, and no CDbConnection may be alive on this thread when it is called.
        sqlite3* db = nullptr;
        std::string problem;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            problem = "cannot be opened";
        } else {
            // Waits up to 2000 ms for a lock held elsewhere instead of failing at once.
            sqlite3_busy_timeout(db, 2000);
            // quick_check walks every page of every table, so a cut or overwritten file shows
            // here and not only later, row by row.
            sqlite3_stmt* st = nullptr;
            // The argument 1 limits the report to one problem line, and a sound file yields the
            // single row "ok".
            if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) != SQLITE_OK) {
                problem = sqlite3_errmsg(db);
            } else {
                const int rc = sqlite3_step(st);
                const unsigned char* line = rc == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
                if (line == nullptr)
                    problem = sqlite3_errmsg(db);
                else if (std::strcmp(reinterpret_cast<const char*>(line), "ok") != 0)
                    problem = reinterpret_cast<const char*>(line);
            }
            sqlite3_finalize(st);
            st = nullptr;
            if (problem.empty()) {
                const char* sql =
                    "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                    "('camera','param','user','templet')";
                // All four named tables must exist, and a file holding only some of them is
                // reported as damaged or foreign.
                if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK ||
                    sqlite3_step(st) != SQLITE_ROW)
                    problem = sqlite3_errmsg(db);
                else if (sqlite3_column_int(st, 0) != 4)
                    problem = "its tables are missing";
                sqlite3_finalize(st);
            }
        }
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // whenever it is set.
        if (db != nullptr)
            sqlite3_close(db);
        // The text set on a failed open selects the readable-and-writable message rather than the
        // damage message, which also caps the library text at 200 characters.
        if (problem == "cannot be opened") {
            text = "The settings database \"" + path +
                   "\" cannot be opened. Check that it is readable and writable.";
        } else if (!problem.empty()) {
            if (problem.size() > 200)
                problem.resize(200);
            text = "The settings database \"" + path + "\" is damaged or not a database of this program (" +
                   problem +
                   "). The file has been left as it is: restore it from a backup, or move it away so that "
                   "a new one can be installed.";
        }
    }
    if (text.empty())
        return 0;
    if (message != nullptr)
        *message = text;
    TraceA(1, "%s", text.c_str());
    return -1;
}
