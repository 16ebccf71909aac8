/*
 * Names the keys of the param table, where settings are kept as key/value rows, and gives defaults
 * for the two text keys. ParamDefaultInt supplies the integer defaults.
 */
#pragma once

// Keys of table param and their defaults.

inline constexpr const char* kParamSingle = "single";
inline constexpr const char* kParamViewNum = "viewnum";
inline constexpr const char* kParamViewMode = "viewmode";
inline constexpr const char* kParamShowType = "MShowType";  // 0 GL, 1 QPainter
inline constexpr const char* kParamSmoothMode = "MSmoothMode";
// Example: index 0 gives 300 seconds, and index 2 gives 2*300+300 = 900 seconds.
inline constexpr const char* kParamRecordLengthIndex = "recordlengthindex";  // seconds = i*300+300
inline constexpr const char* kParamFree = "free";                            // MB
inline constexpr const char* kParamDeleteOpLog = "deleteoplog";
inline constexpr const char* kParamDeleteAlarmLog = "deletealarmlog";
inline constexpr const char* kParamOnTop = "ontop";
// Each root is one segment between semicolons, so a single root such as the default needs no
// separator.
inline constexpr const char* kParamRecordDir = "recorddir";        // text, ";"-separated roots
inline constexpr const char* kParamSaveUserName = "saveusername";  // text
inline constexpr const char* kParamSavePassword = "savepassword";
inline constexpr const char* kParamMapZoom = "mapzoom";
inline constexpr const char* kParamMapXMargin = "mapxmargin";
inline constexpr const char* kParamMapYMargin = "mapymargin";
inline constexpr const char* kParamLightStatus = "lightstatus";
inline constexpr const char* kParamBrushStatus = "brushstatus";
inline constexpr const char* kParamPtzSpeed = "ptzspeed";
inline constexpr const char* kParamPtzPreset = "ptzpreset";

// The text defaults are constants here because ParamDefaultInt returns only integers.
inline constexpr const char* kParamDefaultRecordDir = "C:";
inline constexpr const char* kParamDefaultSaveUserName = "admin";

// Default of an integer key; 0 for keys not listed.
int ParamDefaultInt(const char* key);
