#pragma once

// Thin wrapper over the SQLite C API. Every value goes in as a bound parameter; statements are
// constant texts with "?" markers. Results: 0 success, -1 failure; queries 1 for "no row".
// A busy database is waited for up to kDbBusyTimeoutMs and then reported as a failure.

#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <string_view>

constexpr int kDbBusyTimeoutMs = 5000;
// Changes the busy time-out (tests shorten it).
void DbSetBusyTimeoutMs(int ms);

// One bound value: an integer, a text (copied by SQLite at bind time) or NULL.
struct SqlValue {
    enum class Kind { Int, Text, Null };
    Kind kind = Kind::Null;
    long long i = 0;
    std::string_view s;

    SqlValue() = default;
    SqlValue(int v) : kind(Kind::Int), i(v) {}
    SqlValue(long long v) : kind(Kind::Int), i(v) {}
    SqlValue(const char* v) : kind(v ? Kind::Text : Kind::Null), s(v ? v : "") {}
    SqlValue(const std::string& v) : kind(Kind::Text), s(v) {}
    SqlValue(std::string_view v) : kind(Kind::Text), s(v) {}
};
using SqlValues = std::initializer_list<SqlValue>;

int sqlite_open(const char* path, sqlite3** handle);
int sqlite_close(sqlite3* handle);
// Runs a statement that returns no rows.
int sqlite_execute(sqlite3* handle, const char* sql, SqlValues values = {});
// Prepares, binds and steps once: 0 and the column count when a row is ready, 1 at the end of
// the data (the statement is still handed out and must be cleared), -1 on any failure
// (stmt is then null).
int sqlite_query_record(sqlite3* handle, const char* sql, SqlValues values, sqlite3_stmt** stmt,
                        int* columns);
// 0 when a further row is ready, 1 at the end, -1 on a failure or a null handle.
int sqlite_query_next(sqlite3_stmt* stmt);
// Copies the column's text, at most size-1 bytes, never splitting a UTF-8 character. A NULL
// column leaves the buffer as it was.
int sqlite_query_data(sqlite3_stmt* stmt, int column, char* buffer, int size);
int sqlite_clear(sqlite3_stmt* stmt);

// The column's text parsed as a decimal integer (optional sign and digits; else 0).
int sqlite_query_int(sqlite3_stmt* stmt, int column);
// Parses text the same way.
int DbParseInt(const char* text);
