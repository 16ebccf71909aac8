#pragma once

// Conversion between narrow (UTF-8) and wide texts, and between narrow and wide records.
// Code page 0 (the old "ANSI" page) and 65001 both mean UTF-8 here.
//
//   wchar_t name[64] = {};
//   g_pTextConverter->ToWide(kCodePageUtf8, dev.name, name, 64);
//   CameraRecordW w{}; g_pTextConverter->ToWideRecord(kRecordCamera, &cam, &w);
//
// Narrow results never end inside a UTF-8 character.

#include "core/db/Records.h"
#include "core/text/WideRecords.h"

constexpr int kCodePageAnsi = 0;
constexpr int kCodePageUtf8 = 65001;

// Record kinds of ToWideRecord.
constexpr int kRecordDiscovered = 0;  // 516-byte OvDeviceList element -> DiscoveredDeviceW
constexpr int kRecordCamera = 2;      // CameraRecord -> CameraRecordW
constexpr int kRecordProfile = 3;     // ProfileRecord -> ProfileRecordW
constexpr int kRecordLog = 5;         // LogRecord -> LogRecordW

constexpr int kDiscoveredRecordSize = 516;

class CTextConverter {
public:
    virtual ~CTextConverter();

    // The one instance; made on the first call.
    static CTextConverter* GetInstance();

    // At most bufferChars-1 characters, terminated. 0 (buffer untouched) for a null or empty
    // source or a null buffer; else the characters written including the terminator.
    int ToWide(int codePage, const char* source, wchar_t* buffer, int bufferChars) const;
    // At most bufferBytes-1 bytes, terminated. escape != 0 puts a backslash before every
    // backslash and apostrophe first. 0 (buffer untouched) for a null or empty source or a
    // null buffer; else the bytes written including the terminator.
    int ToNarrow(int codePage, const wchar_t* source, char* buffer, int bufferBytes, int escape) const;

    // kind: see kRecord*; the caller zeroes the wide record. Other kinds do nothing.
    void ToWideRecord(int kind, const void* narrowRecord, void* wideRecord) const;
    // kind 2 only.
    void ToNarrowCameraRecord(int kind, const CameraRecordW* wide, CameraRecord* narrow) const;

private:
    CTextConverter() = default;
};

// The instance; set by the first CTextConverter::GetInstance() call.
extern CTextConverter* g_pTextConverter;
