/*
 * Tests the tracing calls against the shared log file: which levels reach it, how long and wide
 * messages are written, and how the file rolls over to new files and purges old ones. Every test
 * writes through the process-wide GetLogFile object, so the fixture reopens it and restores its
 * default limits before each test. The fixture's temporary program folder is a member, so it is
 * built before SetUp runs and Open works inside it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log/LogFile.h"
#include "core/log/Trace.h"
#include "tests/support/TempProgramDir.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GetLogFile().Open());
        // Some tests lower these limits; restoring them here keeps one test's roll-over settings
        // from reaching the next.
        GetLogFile().SetMaxLines(CLogFile::kMaxLines);
        GetLogFile().SetMaxFiles(CLogFile::kMaxFiles);
    }
    TempProgramDir home{false};
};

TEST_F(TraceTest, OnlyLevelOneReachesTheFile) {
    TraceA(0, "level zero");
    TraceA(2, "level two");
    TraceW(2, L"wide two");
    TraceA(1, "level one %d", 42);
    const std::string text = ReadAll(GetLogFile().GetPath());
    EXPECT_EQ(text.find("level zero"), std::string::npos);
    EXPECT_EQ(text.find("two"), std::string::npos);
    // Only the level one trace is written, with its %d expanded and a newline ending the line.
    EXPECT_NE(text.find("[ovztx]level one 42\n"), std::string::npos);
}

TEST_F(TraceTest, LongMessagesAreCutAndWideBackslashesDoubledInTheFile) {
    const std::string longText(3000, 'x');
    TraceA(1, "%s", longText.c_str());
    TraceW(1, L"path %ls", L"/data/C:\\Data\\x.avi");
    const std::string text = ReadAll(GetLogFile().GetPath());
    const std::size_t mark = text.find("[ovztx]xxx");
    ASSERT_NE(mark, std::string::npos);
    // The cut line starts one byte after the previous newline, or at 0 when it is the first line
    // in the file.
    const std::size_t start = text.rfind('\n', mark) == std::string::npos ? 0 : text.rfind('\n', mark) + 1;
    const std::size_t end = text.find('\n', mark);
    EXPECT_EQ(end + 1 - start, 1023u);             // the whole line, time stamp and newline included
    EXPECT_EQ(text.compare(end + 1, 2, "20"), 0);  // the next trace starts its own line
    // The file holds two backslashes where the wide message had one; in this literal each of those
    // is written as four.
    EXPECT_NE(text.find("C:\\\\Data\\\\x.avi"), std::string::npos);
}

TEST_F(TraceTest, RollOverStartsANewFileWithoutLosingLines) {
    GetLogFile().SetMaxLines(3);
    const std::string first = GetLogFile().GetPath();
    // With three lines per file, five traces cross at least one roll-over, so the path read
    // afterwards names a new file.
    for (int i = 0; i < 5; ++i)
        TraceA(1, "line %d", i);
    const std::string second = GetLogFile().GetPath();
    EXPECT_NE(first, second);
    const std::string all = ReadAll(first) + ReadAll(second);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(all.find("line " + std::to_string(i)), std::string::npos) << i;
}

// A camera that comes and goes all day rolls the log over and over: the oldest files go, the
// folder stays bounded, and the newest lines are kept.
TEST_F(TraceTest, RollOversKeepABoundedNumberOfFiles) {
    GetLogFile().SetMaxLines(3);
    GetLogFile().SetMaxFiles(4);
    const std::string logs = home.Path() + "/Logs/";
    // Sixty traces at three lines per file make about twenty files, of which only the newest four
    // may remain.
    for (int i = 0; i < 60; ++i)
        TraceA(1, "flap %d", i);
    int files = 0;
    std::string all;
    for (const auto& f : fs::directory_iterator(logs)) {
        ++files;
        all += ReadAll(f.path().string());
    }
    EXPECT_LE(files, 4);
    EXPECT_GE(files, 2);
    EXPECT_NE(ReadAll(GetLogFile().GetPath()).find("flap 59\n"), std::string::npos);
    EXPECT_NE(all.find("flap 57\n"), std::string::npos);
    // The newline keeps "flap 3" from matching flap 30 to 39, so this checks that the earliest
    // lines were deleted with their file.
    EXPECT_EQ(all.find("flap 3\n"), std::string::npos);
}

TEST_F(TraceTest, OpeningPurgesEarlierMonthsAndForeignFiles) {
    const std::string logs = home.Path() + "/Logs/";
    // An earlier-dated log name, a file of another shape and a later-dated log name; Open must
    // remove the first two and keep the third.
    for (const char* name : {"ovlog2001-01-05 10-00-00.txt", "stray.dat", "ovlog2999-01-01 00-00-00.txt"}) {
        std::ofstream(logs + name) << "x";
    }
    fs::create_directory(logs + "sub");
    ASSERT_TRUE(GetLogFile().Open());
    EXPECT_FALSE(fs::exists(logs + "ovlog2001-01-05 10-00-00.txt"));
    EXPECT_FALSE(fs::exists(logs + "stray.dat"));
    EXPECT_TRUE(fs::exists(logs + "ovlog2999-01-01 00-00-00.txt"));
    EXPECT_TRUE(fs::exists(logs + "sub"));
    EXPECT_TRUE(fs::exists(GetLogFile().GetPath()));
}

}  // namespace
