/*
 * Wraps the SQLite C API so that each statement is compiled from constant text and receives its
 * values only through bound parameters. sqlite_open applies a process-wide busy time-out to each
 * new handle. sqlite_execute runs a statement to its end. sqlite_query_record, sqlite_query_next,
 * sqlite_query_data and sqlite_clear form a read cursor that the caller opens, advances and
 * finally clears. Step failures are traced with the statement text, and a database still busy
 * after the wait is reported apart from other errors.
 */
#include "core/db/Sqlite.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "core/log/Trace.h"
#include "core/text/Utf8.h"

namespace {

// Applied to a handle only when it is opened, so a change reaches handles opened afterwards; it is
// also quoted in busy traces.
std::atomic<int> g_busyTimeoutMs{kDbBusyTimeoutMs};

// Parameters are numbered from 1, so the n-th value fills the n-th "?". The first failed bind
// returns -1 and leaves finalizing to the caller. SQLITE_TRANSIENT makes SQLite copy the text,
// since the string_view may point into a temporary.
int Bind(sqlite3_stmt* stmt, SqlValues values) {
    int index = 1;
    for (const SqlValue& v : values) {
        int rc = SQLITE_OK;
        switch (v.kind) {
            case SqlValue::Kind::Int:
                rc = sqlite3_bind_int64(stmt, index, v.i);
                break;
            case SqlValue::Kind::Text:
                rc = sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()),
                                       SQLITE_TRANSIENT);
                break;
            case SqlValue::Kind::Null:
                rc = sqlite3_bind_null(stmt, index);
                break;
        }
        if (rc != SQLITE_OK)
            return -1;
        ++index;
    }
    return 0;
}

int Prepare(sqlite3* handle, const char* sql, sqlite3_stmt** stmt) {
    const int rc = sqlite3_prepare_v2(handle, sql, -1, stmt, nullptr);
    if (rc != SQLITE_OK) {
        TraceA(1, "sqlite_query_record sqlite3_prepare fail:%d===sql:%s", rc, sql);
        if (*stmt != nullptr)
            sqlite3_finalize(*stmt);
        *stmt = nullptr;
        return -1;
    }
    return 0;
}

void TraceStepFailure(sqlite3* handle, int rc, const char* sql) {
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        TraceA(1, "settings database busy for more than %d ms, statement not run: %s", g_busyTimeoutMs.load(),
               sql);
    } else {
        TraceA(1, "settings database statement failed (%d: %s): %s", rc, sqlite3_errmsg(handle), sql);
    }
}

}  // namespace

void DbSetBusyTimeoutMs(int ms) {
    // A value of 0 or below becomes 1 ms, because SQLite treats a non-positive time-out as no
    // waiting at all.
    g_busyTimeoutMs = ms > 0 ? ms : 1;
}

// Parsing stops at the first non-digit, so "12abc" gives 12, and a sign with no digit after it
// gives 0. Once the magnitude passes INT_MAX the result is 0, so "2147483648" and "-2147483648"
// both give 0.
int DbParseInt(const char* text) {
    if (text == nullptr)
        return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX)
            return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

int sqlite_open(const char* path, sqlite3** handle) {
    if (path == nullptr || handle == nullptr)
        return -1;
    *handle = nullptr;
    // Never create the file: a missing database must be reported, not replaced by an empty one.
    const int rc = sqlite3_open_v2(path, handle, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        if (*handle != nullptr)
            sqlite3_close(*handle);
        *handle = nullptr;
        return -1;
    }
    // Without this, a locked database would fail at once with SQLITE_BUSY instead of waiting.
    sqlite3_busy_timeout(*handle, g_busyTimeoutMs.load());
    return 0;
}

int sqlite_close(sqlite3* handle) {
    if (handle == nullptr)
        return -1;
    return sqlite3_close(handle) == SQLITE_OK ? 0 : -1;
}

int sqlite_execute(sqlite3* handle, const char* sql, SqlValues values) {
    if (handle == nullptr || sql == nullptr)
        return -1;
    sqlite3_stmt* stmt = nullptr;
    if (Prepare(handle, sql, &stmt) != 0)
        return -1;
    if (Bind(stmt, values) != 0) {
        sqlite3_finalize(stmt);
        return -1;
    }
    int rc = sqlite3_step(stmt);
    // Any rows the statement returns are stepped past and dropped, so it runs to completion.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE)
        TraceStepFailure(handle, rc, sql);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? 0 : -1;
}

int sqlite_query_record(sqlite3* handle, const char* sql, SqlValues values, sqlite3_stmt** stmt,
                        int* columns) {
    if (handle == nullptr || sql == nullptr || stmt == nullptr)
        return -1;
    *stmt = nullptr;
    if (Prepare(handle, sql, stmt) != 0)
        return -1;
    if (Bind(*stmt, values) != 0) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
        return -1;
    }
    const int rc = sqlite3_step(*stmt);
    if (rc == SQLITE_ROW) {
        if (columns != nullptr)
            *columns = sqlite3_column_count(*stmt);
        return 0;
    }
    if (rc == SQLITE_DONE)
        return 1;
    TraceStepFailure(handle, rc, sql);
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
    return -1;
}

int sqlite_query_next(sqlite3_stmt* stmt) {
    if (stmt == nullptr)
        return -1;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return 0;
    if (rc == SQLITE_DONE)
        return 1;
    TraceStepFailure(sqlite3_db_handle(stmt), rc, sqlite3_sql(stmt));
    return -1;
}

int sqlite_query_data(sqlite3_stmt* stmt, int column, char* buffer, int size) {
    if (stmt == nullptr || buffer == nullptr || column < 0 || size <= 0)
        return -1;
    // Returning before the copy is what keeps the buffer's earlier contents; for example, a zeroed
    // record field stays empty.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return 0;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int len = sqlite3_column_bytes(stmt, column);
    Utf8CopyCut(buffer, size, std::string_view(text ? text : "", text ? static_cast<std::size_t>(len) : 0));
    return 0;
}

int sqlite_clear(sqlite3_stmt* stmt) {
    if (stmt == nullptr)
        return -1;
    sqlite3_finalize(stmt);
    return 0;
}

// A NULL column leaves scratch zeroed, which DbParseInt reads as 0. Texts longer than 63 bytes are
// cut before parsing.
int sqlite_query_int(sqlite3_stmt* stmt, int column) {
    char scratch[64] = {};
    if (sqlite_query_data(stmt, column, scratch, sizeof(scratch)) != 0)
        return 0;
    return DbParseInt(scratch);
}
