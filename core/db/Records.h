#pragma once

// Plain records that the database functions fill (one row each). Text fields hold at most
// width-1 bytes of UTF-8 and are always terminated; the functions zero a record before filling.

struct CameraRecord {
    int id;
    int viewindex;
    char ip[64];
    char onvifport[64];
    char webport[64];
    char codec[64];
    char status[64];  // "0" disabled, "1" online, "2" offline
    char company[64];
    char username[64];
    char password[64];  // plain in memory; sealed in the database
    char uuid[64];
    char type[64];  // "0" ONVIF, "1" RTSP, "2" maker camera, "3" P2P
    char streammode[64];
    int alarmenable;
    int recordenable;
    char comment[64];
    int audio;
    int forcedecode;
};

struct DeviceRecord {
    int id;
    int cameraid;  // not filled by DbGetDeviceByCameraId: the caller knows it
    char name[64];
    char comment[256];
};

struct ProfileRecord {
    int id;
    int cameraid;  // input of the profile queries
    int rwidth;
    int rheight;
    char protocol[64];
    char profile[128];
    char rtspurl[256];
    int found;  // 1 when the live/record profile query read a row
};

struct GroupRecord {
    int id;
    char name[128];
};

struct GroupItemRecord {
    int id;
    int cameraid;
    int groupid;
};

struct ParamEntry {
    char key[64];
    char value[256];
};

// password holds the stored form: a salted hash (see core/common/PasswordHash.h), or an older
// scrambled or plain value, or empty when no password was ever set.
struct UserRecord {
    char userid[64];
    char password[160];
    int usertype;
    int islocked;
    int autologin;
};

struct LogRecord {
    int id;
    int type;    // 0 event log, 1 alarm log
    int event;   // 0 Login ... 7 Motion Detection
    int object;  // -1 none, 0 Camera ... 4 Password
    char detail[128];
    char user[64];
    char date[64];  // "%4d-%02d-%02d"
    char time[64];  // "%02d:%02d:%02d"
};

struct RoundRecord {
    int id;
    int enable;
    int viewnum;
    int viewindex;
    int camera[32];  // 0 ends the list
    int duration[32];
};

struct MapRecord {
    int id;
    char name[64];
    char path[256];
    char bkpath[256];
};

struct MapCameraRecord {
    int id;
    int mapid;
    int cameraid;
    int xpos;
    int ypos;
    char name[64];
};
