#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/DebugLog.h"
#include "os/ProgramDir.h"

namespace fs = std::filesystem;

namespace {
std::string Slurp(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ztx-debuglog-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        setenv("ZTX_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// One program session in a process of its own, as a start of the program: both writers log
// from the first second to the last; the session may end by a crash.
void RunSession(const std::string& name, int lines) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DebugLogWriter camera{};
        DebugLogWriter motion{};
        for (int i = 0; i < lines; ++i) {
            DebugLogTo(&camera, __FILE__, __LINE__, __func__, "%s camera %d", name.c_str(), i);
            DebugLogTo(&motion, __FILE__, __LINE__, __func__, "%s motion %d", name.c_str(), i);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
}

TEST_F(DebugLogTest, EachStartRollsOverOnceAndKeepsThePreviousSessionWhole) {
    std::ofstream(dir_ / "zpl_new.log") << "older run\n";
    RunSession("first", 50);
    EXPECT_EQ("older run\n", Slurp(dir_ / "zpl_old.log"));
    const std::string first = Slurp(dir_ / "zpl_new.log");
    RunSession("second", 50);
    // The second start keeps the first session whole, from its first line of either writer to
    // its last, and writes its own lines, all of them, to the new file.
    EXPECT_EQ(first, Slurp(dir_ / "zpl_old.log"));
    const std::string second = Slurp(dir_ / "zpl_new.log");
    for (const char* line : {"first camera 0", "first motion 0", "first camera 49", "first motion 49"}) {
        EXPECT_NE(std::string::npos, first.find(line)) << line;
        EXPECT_EQ(std::string::npos, second.find(line)) << line;
    }
    for (const char* line : {"second camera 0", "second motion 0", "second camera 49", "second motion 49"}) {
        EXPECT_NE(std::string::npos, second.find(line)) << line;
    }
}

TEST_F(DebugLogTest, FullLogRollsOverAndStaysWithinTwoFiles) {
    DebugLogSetMaxBytes(4096);
    DebugLogWriter w{};
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(0, DebugLogTo(&w, __FILE__, __LINE__, __func__, "camera %d came and went", i));
    }
    DebugLogSetMaxBytes(10ll << 20);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
        names.push_back(e.path().filename().string());
        EXPECT_LT(fs::file_size(e.path()), 4096u + 1024u) << names.back();  // the limit and one line
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"zpl_new.log", "zpl_old.log"}));
    // Nothing is lost at the roll-over: the newest lines follow on from the old file's last.
    const std::string old = Slurp(dir_ / "zpl_old.log");
    const std::string now = Slurp(dir_ / "zpl_new.log");
    EXPECT_NE(std::string::npos, now.find("camera 499 came"));
    const size_t at = old.rfind("camera ");
    const int lastOld = std::atoi(old.c_str() + at + 7);
    EXPECT_NE(std::string::npos, now.find("camera " + std::to_string(lastOld + 1) + " came"));
}

TEST_F(DebugLogTest, LongLinesAreCut) {
    DebugLogWriter w{};
    const std::string big(5000, 'a');
    ASSERT_EQ(0, DebugLogTo(&w, __FILE__, __LINE__, __func__, "%s", big.c_str()));
    const std::string line = Slurp(dir_ / "zpl_new.log");
    EXPECT_EQ(1023u, line.size());
    EXPECT_EQ('\n', line.back());
}

TEST_F(DebugLogTest, UnwritableFolderFails) {
    setenv("ZTX_HOME", (dir_ / "missing" / "deeper").c_str(), 1);
    DebugLogWriter w{};
    EXPECT_EQ(-1, DebugLogTo(&w, __FILE__, __LINE__, __func__, "x"));
    EXPECT_EQ(-1, AppendToFile((dir_ / "missing" / "f").c_str(), "x"));
}
}  // namespace
