// Cameras of the settings database for the Live page benches: "Cam<n>" in cell n for n = 1..count,
// RTSP from the loopback server, built by the same row builder as the tests (without gtest).
// Header only; call from the thread that owns the database.
#pragma once

#include <string>
#include <vector>

#include "tests/fixtures/TestCameraRows.h"

namespace bench {

// The new cameras' ids in cell order, -1 where the database refused one.
inline std::vector<int> AddBenchCameras(const std::string& url, int count) {
    std::vector<int> ids;
    for (int cell = 1; cell <= count; ++cell) {
        int id = -1;
        const ztx::test::TestCamera camera{
            .name = "Cam" + std::to_string(cell), .viewindex = cell, .url = url, .webPorts = true};
        ids.push_back(ztx::test::InsertTestCamera(camera, &id) == 0 ? id : -1);
    }
    return ids;
}

}  // namespace bench
