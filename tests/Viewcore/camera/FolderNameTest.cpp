#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "camera/IpCamera.h"
#include "os/FolderName.h"
#include "record/RecordPaths.h"

namespace {

TEST(FolderName, SanitisesToOneSafeComponent) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Gate", "Gate"},
        {"../etc", ".__etc"},
        {"a/b", "a_b"},
        {"..", "._"},
        {".", "_"},
        {"", "_"},
        {"tab\there", "tab_here"},
        {"Tür 1", "Tür 1"},
        {std::string("bad\xff") + "x", "bad_x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OsFolderName(c.in), c.out) << c.in;
    }
}

TEST(FolderName, CutsOnCharacterBoundary) {
    std::string name;
    for (int i = 0; i < 200; ++i) {
        name += "ü";  // two bytes each
    }
    const std::string cut = OsFolderName(name);
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_EQ(OsCameraFolderName(name).size(), 200u);
    EXPECT_EQ(OsUtf8Cut("aü", 2), "a");
}

TEST(RecordPaths, NamesOfTheLayout) {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(CameraFolderPath("/media/d/", "Gate", 3), "/media/d/ZTX/Gate+3");
    EXPECT_EQ(CameraFolderPath("/media/d", "../x", 3), "/media/d/ZTX/.__x+3");
    EXPECT_EQ(RecordDayFolderPath("/r/ZTX/Gate+3", t), "/r/ZTX/Gate+3/OV_Record/2024-01-31");
    EXPECT_EQ(RecordFileName("Gate", 3, t, 4), "Gate+3_20240131-235959_4.avi");
    EXPECT_EQ(FinishedRecordPath("/x/Gate+3_20240131-235959_4.avi", 1801),
              "/x/Gate+3_20240131-235959_4_1801.avi");
    EXPECT_EQ(SnapshotFileName("Gate", t, 2, 7), "Gate_20240131-235959_2_7.jpg");
    EXPECT_EQ(PlaySnapshotFileName(t), "20240131-235959.jpg");
}

TEST(RecordPaths, RootIsNeverCreated) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("ztx_paths_" + std::to_string(::getpid()));
    fs::remove_all(base);
    EXPECT_FALSE(CreateDirectoryTree(base.string(), (base / "ZTX" / "a").string()));
    EXPECT_FALSE(fs::exists(base));
    fs::create_directories(base);
    EXPECT_TRUE(CreateDirectoryTree(base.string(), (base / "ZTX" / "a").string()));
    EXPECT_TRUE(fs::is_directory(base / "ZTX" / "a"));
    EXPECT_FALSE(CreateDirectoryTree(base.string(), "/tmp/elsewhere"));
    fs::remove_all(base);
}

// A renamed camera's folder follows its name below the same root; the root is still not created.
TEST(RecordPaths, RenamedCameraMovesToTheFolderOfItsNewName) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("ztx_rename_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    CIpCamera cam;
    cam.SetInfo(9, "Porch", "127.0.0.1", false);
    cam.SetName("Front");  // no folder yet: only the name changes
    EXPECT_EQ(cam.GetSaveDir(), "");
    cam.SetSaveDir(base.string());
    EXPECT_EQ(cam.GetSaveDir(), (base / "ZTX" / "Front+9").string());
    cam.SetName("Back yard");
    EXPECT_EQ(cam.GetSaveDir(), (base / "ZTX" / "Back yard+9").string());
    EXPECT_TRUE(fs::is_directory(base / "ZTX" / "Back yard+9"));
    fs::remove_all(base);
}

}  // namespace
