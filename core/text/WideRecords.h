#pragma once

// Wide forms of the database records, for lists and trees (CTextConverter::ToWideRecord).

struct CameraRecordW {
    int id;
    int viewindex;
    wchar_t ip[64];
    wchar_t onvifport[64];
    wchar_t webport[64];
    wchar_t codec[64];
    wchar_t status[64];
    wchar_t company[64];
    wchar_t username[64];
    wchar_t password[64];
    wchar_t uuid[64];
    wchar_t type[64];
    wchar_t streammode[64];
    wchar_t comment[64];
    int alarmenable;
    int recordenable;
    int audio;
    int forcedecode;
};

struct ProfileRecordW {
    int id;
    int cameraid;
    int rwidth;
    int rheight;
    wchar_t protocol[64];
    wchar_t profile[128];
    wchar_t rtspurl[256];
    int found;
};

struct LogRecordW {
    int id;
    int type;
    int event;
    int object;
    wchar_t detail[128];
    wchar_t user[64];
    wchar_t date[64];
    wchar_t time[64];
};

// One device of the discovery list (from a 516-byte OvDeviceList element).
struct DiscoveredDeviceW {
    wchar_t address[64];
    int port;
    wchar_t text1[128];
    wchar_t text2[64];
    wchar_t mac[64];
    wchar_t text3[128];
    wchar_t model[32];
};
