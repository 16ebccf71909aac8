#pragma once

// One turn at the settings database: takes the process-wide database lock, opens
// "camera.sqlite" of the program folder, and closes it and releases the lock when it goes out of
// scope. Every Db function is built on it. One-statement functions use the helpers below
// (DbWrite, DbReadInt, DbReadRow, DbSaveRow, DbListQuery); several statements share one turn:
//
//   CDbConnection db;
//   if (!db.IsOpen() || db.Begin() != 0) return -1;
//   CDbQuery q;
//   int rc = q.Run(db, "SELECT name FROM ovgroup WHERE id=?", {id});   // 0 row, 1 none, -1 error
//   if (rc == 0) q.Text(0, rec->name, sizeof(rec->name));
//
// Never call another Db function while a CDbConnection is alive on the same thread (the lock is
// not recursive).

#include <mutex>
#include <string>

#include "core/db/Sqlite.h"

// Guards every database statement of every thread.
extern std::mutex g_csDatabase;

class CDbConnection {
public:
    CDbConnection();
    ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    bool IsOpen() const { return m_pDb != nullptr; }
    sqlite3* Handle() const { return m_pDb; }

    int Execute(const char* sql, SqlValues values = {});
    // Id given by the last successful insert of this connection.
    int LastInsertId() const;
    // Explicit transaction; a connection that is destroyed inside one rolls it back.
    int Begin();
    int Commit();
    void Rollback();

private:
    std::unique_lock<std::mutex> m_lock;
    sqlite3* m_pDb = nullptr;
    bool m_bInTransaction = false;
};

// One query's statement; finalized when it goes out of scope.
class CDbQuery {
public:
    CDbQuery() = default;
    ~CDbQuery();
    CDbQuery(const CDbQuery&) = delete;
    CDbQuery& operator=(const CDbQuery&) = delete;

    // 0 a row is ready, 1 no row, -1 failure (also for a closed connection).
    int Run(const CDbConnection& db, const char* sql, SqlValues values = {});
    // 0 a further row is ready, 1 the end, -1 failure.
    int Next();
    int Int(int column) const;
    void Text(int column, char* buffer, int size) const;

private:
    sqlite3_stmt* m_pStmt = nullptr;
};

// One statement in its own lock turn; 0 or -1.
inline int DbWrite(const char* sql, SqlValues values = {}) {
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    return db.Execute(sql, values);
}

// Runs an insert on db and hands over the new row's id; 0 or -1.
inline int DbInsert(CDbConnection& db, const char* sql, SqlValues values, int* newId) {
    if (db.Execute(sql, values) != 0)
        return -1;
    if (newId != nullptr)
        *newId = db.LastInsertId();
    return 0;
}

// Saves one record in its own lock turn: insert == 1 runs insertSql and hands over the new id,
// otherwise updateSql runs. 0 or -1.
inline int DbSaveRow(int insert, const char* insertSql, SqlValues insertValues, const char* updateSql,
                     SqlValues updateValues, int* newId) {
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    if (insert == 1)
        return DbInsert(db, insertSql, insertValues, newId);
    return db.Execute(updateSql, updateValues);
}

// Runs a query in its own lock turn; fill(query) reads the first row when there is one.
// 0 row read, 1 none, -1 failure.
template <class Fill>
int DbReadRow(const char* sql, SqlValues values, Fill fill) {
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    CDbQuery q;
    const int rc = q.Run(db, sql, values);
    if (rc == 0)
        fill(q);
    return rc;
}

// The first column of the first row as a number; 0, 1 no row (out untouched), -1.
inline int DbReadInt(const char* sql, SqlValues values, int* out) {
    if (out == nullptr)
        return -1;
    return DbReadRow(sql, values, [out](const CDbQuery& q) { *out = q.Int(0); });
}

// Runs a count query and a row query in one lock turn and hands over a new array of the rows
// actually read (the caller frees it with delete[]). fill(stmtQuery, record) copies one row.
// Returns 0 with rows, 1 when there are none (nothing allocated), -1 on failure.
template <class Record, class Fill>
int DbListQuery(const char* countSql, const char* rowSql, SqlValues values, Record** out, int* count,
                Fill fill) {
    if (out == nullptr || count == nullptr)
        return -1;
    *out = nullptr;
    *count = 0;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    int total = 0;
    {
        CDbQuery q;
        const int rc = q.Run(db, countSql, values);
        if (rc != 0)
            return rc == 1 ? 1 : -1;
        total = q.Int(0);
    }
    if (total <= 0)
        return 1;
    CDbQuery q;
    int rc = q.Run(db, rowSql, values);
    if (rc != 0)
        return rc;
    auto* rows = new Record[total]();
    int n = 0;
    while (rc == 0 && n < total) {
        fill(q, rows[n]);
        ++n;
        rc = q.Next();
    }
    if (rc < 0) {
        delete[] rows;
        return -1;
    }
    *out = rows;
    *count = n;
    return 0;
}

// Full path of the settings database.
std::string DbFilePath();
// The same into a buffer; 0, or -1 for a null buffer or one too small.
int GetDbFilePath(char* buffer, int size);
// 0 when the settings database opens and holds its tables; otherwise -1 and a message for the
// user in message (the file is never created or changed here).
int DbCheckDatabase(std::string* message);
