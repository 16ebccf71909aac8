#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/IpCamera.h"
#include "os/FolderName.h"
#include "record/RecordPaths.h"
#include "record/RecordRecovery.h"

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

// Recordings of one type that began in the same second and lasted as long finish under names
// that differ: an existing file is never replaced.
TEST(RecordPaths, FinishedNamesNeverReplaceAFile) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::vector<std::string> existing;
        int seconds;
        const char* expected;
    };
    const std::string unfinished = "Gate+3_20240131-235959_4.avi";
    const Case cases[] = {
        {"free name", {}, 12, "Gate+3_20240131-235959_4_12.avi"},
        {"same length taken", {"Gate+3_20240131-235959_4_12.avi"}, 12, "Gate+3_20240131-235959_4_12(2).avi"},
        {"first copy taken too",
         {"Gate+3_20240131-235959_4_12.avi", "Gate+3_20240131-235959_4_12(2).avi"},
         12,
         "Gate+3_20240131-235959_4_12(3).avi"},
        {"other length", {"Gate+3_20240131-235959_4_13.avi"}, 12, "Gate+3_20240131-235959_4_12.avi"},
        {"other type", {"Gate+3_20240131-235959_1_12.avi"}, 12, "Gate+3_20240131-235959_4_12.avi"},
        {"only a copy taken", {"Gate+3_20240131-235959_4_12(2).avi"}, 12, "Gate+3_20240131-235959_4_12.avi"},
        {"a folder of that name",
         {"Gate+3_20240131-235959_4_12.avi/"},
         12,
         "Gate+3_20240131-235959_4_12(2).avi"},
    };
    const fs::path base = fs::temp_directory_path() / ("ztx_finish_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(base);
        fs::create_directories(base);
        for (const std::string& name : c.existing) {
            if (name.back() == '/') {
                fs::create_directories(base / name);
            } else {
                std::ofstream(base / name) << name;
            }
        }
        const std::string path = (base / unfinished).string();
        std::ofstream(path) << "new";
        std::string finished;
        ASSERT_TRUE(RenameToFinishedRecordPath(path, path, c.seconds, &finished));
        EXPECT_EQ((base / c.expected).string(), finished);
        EXPECT_FALSE(fs::exists(path));
        std::ifstream in(finished);
        std::string text;
        in >> text;
        EXPECT_EQ("new", text);
        for (const std::string& name : c.existing) {
            if (name.back() != '/') {
                std::ifstream old(base / name);
                std::string kept;
                old >> kept;
                EXPECT_EQ(name, kept) << "replaced";
            }
        }
        // None of them reads as a recording still being written.
        EXPECT_FALSE(IsUnfinishedRecordName(fs::path(finished).filename().string()));
    }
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

// Every change of a camera's row renames it, most with the name it has: nothing is written then,
// so a camera folder the clean-up took away is not made again by a notice.
TEST(RecordPaths, TheSameNameAgainLeavesTheFolderAlone) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("ztx_same_name_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    CIpCamera cam;
    cam.SetInfo(9, "Porch", "127.0.0.1", false);
    cam.SetSaveDir(base.string());
    fs::remove_all(base / "ZTX");
    cam.SetName("Porch");
    EXPECT_FALSE(fs::exists(base / "ZTX"));
    EXPECT_EQ(cam.GetSaveDir(), (base / "ZTX" / "Porch+9").string());
    fs::remove_all(base);
}

// Renames on one thread while another moves the camera between two roots, as the storage check
// does: a rename takes the root that stands when it writes, so a move is never undone.
TEST(RecordPaths, ARenameNeverUndoesAMoveMadeMeanwhile) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("ztx_rename_move_" + std::to_string(::getpid()));
    fs::remove_all(base);
    const std::string roots[2] = {(base / "a").string(), (base / "b").string()};
    for (const std::string& r : roots) {
        fs::create_directories(r);
    }
    CIpCamera cam;
    cam.SetInfo(9, "Porch", "127.0.0.1", false);
    cam.SetSaveDir(roots[0]);
    // As many renames as moves, and no yield: a renamer left to run until the moves end holds the
    // folder lock almost always, and on a busy machine each yield waits out a time slice.
    constexpr int kRounds = 5000;
    std::thread renamer([&] {
        for (int i = 0; i < kRounds; ++i) {
            cam.SetName(i % 2 == 0 ? "Front" : "Back");
        }
    });
    int undone = 0;
    for (int i = 0; i < kRounds; ++i) {
        const std::string& root = roots[i % 2];
        cam.SetSaveDir(root);
        undone += cam.GetSaveDir().rfind(root + "/", 0) == 0 ? 0 : 1;
    }
    renamer.join();
    EXPECT_EQ(undone, 0);
    fs::remove_all(base);
}

}  // namespace
