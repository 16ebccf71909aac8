// What the Live page recording benches share: the program as a logged-in user runs it, the
// loopback RTSP server at the benches' picture, a recording folder in the bench's home, cameras
// that record all day and the file each one writes. Header only; GUI thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "Viewcore.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/schedule/ScheduleModel.h"
#include "fixtures/RtspServer.h"
#include "live/LiveGlobals.h"
#include "live/LivePageSetup.h"

namespace bench {

// The loopback server's stream: 320 x 180 with a key frame every 10 pictures.
inline ztx::fixtures::RtspServer::Options BenchServerOptions() {
    ztx::fixtures::RtspServer::Options options;
    options.width = 320;
    options.height = 180;
    options.keyInterval = 10;
    return options;
}

// A logged-in user, the painter path, the engine's camera manager and the program's schedule
// push, then the server started; false, said on stderr, where it did not start.
inline bool BeginLiveProgram(ztx::fixtures::RtspServer& server) {
    g_bLoggedIn = 1;
    g_bD3DOutput = 0;
    CIpCameraManager::GetInstance();
    RegisterLivePage();
    if (!server.Start()) {
        std::fprintf(stderr, "RTSP server did not start\n");
        return false;
    }
    return true;
}

// "<home>/rec", made and set as the recording folder.
inline std::string UseRecordFolder(const std::string& home) {
    const std::string root = home + "/rec";
    std::filesystem::create_directories(root);
    DbSetParamString(kParamRecordDir, root.c_str());
    return root;
}

// Recorded all day, every day, as the record schedule dialog stores it.
inline void RecordAllDay(int id) {
    const int fullDay[7] = {1, 1, 1, 1, 1, 1, 1};
    SaveWeekSchedule(id, kTemplateRecord, fullDay);
    DbSetCameraRecordEnable(id, 1);
}

// The file of the schedule recording, once it has a picture.
inline std::string Written(int id) {
    CIpCamera* cam = CIpCameraManager::GetInstance()->GetIpCamera(id);
    return cam != nullptr && (cam->GetWrittenRecordFlags() & 4) != 0 ? cam->GetAviRecordPath()
                                                                     : std::string();
}

}  // namespace bench
