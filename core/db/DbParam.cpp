/*
 * Reads and writes key-value settings in the param table, with built-in integer defaults for known
 * keys. Integers are stored as decimal text through the same writer as strings. Each write
 * replaces every row of its key inside one transaction.
 */
#include <cstring>

#include "core/db/Db.h"
#include "core/text/Utf8.h"

int ParamDefaultInt(const char* key) {
    struct Entry {
        const char* key;
        int value;
    };
    static constexpr Entry kDefaults[] = {
        {kParamSingle, 0},      {kParamViewNum, 4},      {kParamViewMode, 0},
        {kParamShowType, 0},    {kParamSmoothMode, 0},   {kParamRecordLengthIndex, 5},
        {kParamFree, 1024},     {kParamDeleteOpLog, 4},  {kParamDeleteAlarmLog, 4},
        {kParamOnTop, 0},       {kParamSavePassword, 0}, {kParamMapZoom, 1000},
        {kParamMapXMargin, 0},  {kParamMapYMargin, 0},   {kParamLightStatus, 0},
        {kParamBrushStatus, 0}, {kParamPtzSpeed, 4},     {kParamPtzPreset, 0},
    };
    if (key == nullptr)
        return 0;
    for (const Entry& e : kDefaults) {
        if (std::strcmp(e.key, key) == 0)
            return e.value;
    }
    // A null or unknown key defaults to 0.
    return 0;
}

int DbGetParamInt(const char* key, int* out, int defaultValue) {
    if (key == nullptr || out == nullptr)
        return -1;
    *out = defaultValue;
    // out already holds defaultValue, and DbReadInt leaves it untouched on a missing row or a
    // failed open, so the default survives both cases.
    return DbReadInt("SELECT value FROM param WHERE key=?", {key}, out);
}

static int SetParam(const char* key, SqlValue value) {
    if (key == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen() || db.Begin() != 0)
        return -1;
    // Older files may hold a key more than once; one turn leaves exactly one row.
    if (db.Execute("DELETE FROM param WHERE key=?", {key}) != 0 ||
        db.Execute("INSERT INTO param(key, value) VALUES(?, ?)", {key, value}) != 0 || db.Commit() != 0) {
        db.Rollback();
        return -1;
    }
    return 0;
}

int DbSetParamInt(const char* key, int value) {
    const std::string text = std::to_string(value);
    return SetParam(key, text);
}

int DbGetParamString(char* buffer, int size, const char* key, const char* defaultText) {
    if (buffer == nullptr || size <= 0 || key == nullptr)
        return -1;
    CDbConnection db;
    if (!db.IsOpen())
        return -1;
    CDbQuery q;
    const int rc = q.Run(db, "SELECT value FROM param WHERE key=?", {key});
    if (rc == 0) {
        buffer[0] = '\0';
        q.Text(0, buffer, size);
        return 0;
    }
    Utf8CopyCut(buffer, size, defaultText != nullptr ? defaultText : "");
    // The default is copied on a missing row and on a failure alike, and only the return value
    // tells the two apart.
    return rc == 1 ? 1 : -1;
}

int DbSetParamString(const char* key, const char* text) {
    return SetParam(key, text != nullptr ? text : "");
}

int DbGetParamIntOr(const char* key) {
    const int def = ParamDefaultInt(key);
    int value = def;
    // The result code is ignored, so a missing row and a failure both yield the table default.
    DbGetParamInt(key, &value, def);
    return value;
}

int DbGetRecordLengthIndex() {
    const int fallback = ParamDefaultInt(kParamRecordLengthIndex);
    int value = -1;
    const int rc = DbGetParamInt(kParamRecordLengthIndex, &value, -1);
    // Example: with no row rc is 1 and value stays -1, so value becomes 5 and is written back. A
    // stored negative is replaced the same way, but after a failed read (rc -1) nothing is
    // written.
    if (value < 0) {
        value = fallback;
        if (rc >= 0)
            DbSetParamInt(kParamRecordLengthIndex, value);
    }
    return value;
}
