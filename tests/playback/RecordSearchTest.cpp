// Recording search over a tree written with the engine's own naming: two roots, the three record
// types, unfinished and "_0" files, empty files, foreign names, a "backup" folder and a camera
// with a non-ASCII name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/common/RecordNames.h"
#include "fixtures/MediaClips.h"
#include "playback/RecordSearch.h"
#include "playback/TimelineGeometry.h"
#include "record/RecordRecovery.h"
#include "tests/playback/RecordTree.h"

namespace fs = std::filesystem;
using ztx::test::Day;
using ztx::test::WriteRecording;

TEST(RecordNames, FixedFieldsAreReadFromTheRightWhateverTheCameraNameHolds) {
    const struct {
        const char* name;
        bool matches;
        const char* camera = "";
        int id = 0;
        const char* day8 = "";
        const char* time6 = "";
        int type = 0;
        const char* duration = "";  // "" while the file is still written
    } cases[] = {
        {"Cam1+3_20240101-101500_2_300.avi", true, "Cam1", 3, "20240101", "101500", 2, "300"},
        {"Front-Door+5_20240101-101010_4_300.avi", true, "Front-Door", 5, "20240101", "101010", 4, "300"},
        {"Back_Yard+4_20240101-101500_1_30.AVI", true, "Back_Yard", 4, "20240101", "101500", 1, "30"},
        {"Gate A+B+12_20240229-235959_2_5.avi", true, "Gate A+B", 12, "20240229", "235959", 2, "5"},
        {"a-b_c+d e+7_20240101-000000_4_1800.avi", true, "a-b_c+d e", 7, "20240101", "000000", 4, "1800"},
        // The camera name itself looks like a recording name: the last anchor counts.
        {"X+1_20230101-010101_1_9+5_20240101-101010_4_300.avi", true, "X+1_20230101-010101_1_9", 5,
         "20240101", "101010", 4, "300"},
        {"Str\xC3\xB6m Kamera+9_20240101-101500_2_45.avi", true, "Str\xC3\xB6m Kamera", 9, "20240101",
         "101500", 2, "45"},
        // Still being written.
        {"Front-Door+5_20240101-101010_4.avi", true, "Front-Door", 5, "20240101", "101010", 4, ""},
        {"Back_Yard_1+4_20240101-101500_1.avi", true, "Back_Yard_1", 4, "20240101", "101500", 1, ""},
        {"Cam+3_20240101-101500_4_0.avi", true, "Cam", 3, "20240101", "101500", 4, "0"},
        // A suffix after the length that keeps two finished files apart.
        {"Cam+3_20240101-101500_1_7(1).avi", true, "Cam", 3, "20240101", "101500", 1, "7"},
        {"Cam+3_20240101-101500_1_7_1.avi", true, "Cam", 3, "20240101", "101500", 1, "7"},
        {"Cam+3_20240101-101500_1_7-2.avi", true, "Cam", 3, "20240101", "101500", 1, "7"},
        // Off the pattern.
        {"holiday.avi", false},
        {"a+b.avi", false},
        {".avi", false},
        {"", false},
        {"Cam+3_20240101-101500_2_300.avi.part", false},
        {"Cam+3_20240101-101500_2_300", false},
        {"Cam+3_2024011-101500_2_300.avi", false},  // 7-digit date
        {"Cam+3_20240101-10150_2_300.avi", false},  // 5-digit time
        {"Cam+3_20240101-101500__300.avi", false},  // no type
        {"Cam+3_20240101-101500_2_.avi", false},    // empty length
        {"Cam+3_20240101-101500_2x.avi", false},    // text after the type without a length
        {"Cam+_20240101-101500_2_300.avi", false},  // no id
        {"Cam+99999999999_20240101-101500_2_3.avi", false},
        {"Cam+3_20241301-101500_2_300.avi", false},  // month 13
        {"Cam+3_20240101-246000_2_300.avi", false},  // 24:60
        {"Cam+3_20240101-101500_2_9999999999.avi", false},
        {"Cam 3_20240101-101500_2_300.avi", false},  // no "+<id>"
        {"+3_20240101-101500_2_300/../x.avi", false},
        {"Cam+3_20240101-101500_2_300\n.avi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RecordName> r = ParseRecordName(c.name);
        ASSERT_EQ(r.has_value(), c.matches);
        const DayNameFields day = ParseDayName(c.name);
        const FileNameFields file = ParseFileName(c.name);
        if (!c.matches) {
            EXPECT_TRUE(day.start.empty() && day.type.empty() && day.duration.empty());
            EXPECT_FALSE(file.matches);
            EXPECT_FALSE(IsRecordingStillWritten(c.name));
            continue;
        }
        EXPECT_EQ(r->camera, c.camera);
        EXPECT_EQ(r->cameraId, c.id);
        EXPECT_EQ(r->day8, c.day8);
        EXPECT_EQ(r->time6, c.time6);
        EXPECT_EQ(r->type, c.type);
        EXPECT_EQ(r->durationText, c.duration);
        EXPECT_EQ(day.start, c.time6);
        EXPECT_EQ(day.type, std::to_string(c.type));
        EXPECT_EQ(day.duration, c.duration);
        const bool finished = c.duration[0] != '\0';
        EXPECT_EQ(IsRecordingStillWritten(c.name), !finished);
        // The listings show finished names with their fields and nothing for a file being written.
        EXPECT_EQ(file.matches, finished);
        if (finished) {
            EXPECT_EQ(file.type, c.type);
            EXPECT_EQ(file.duration, std::atoi(c.duration));
            EXPECT_EQ(file.start, StartText(c.day8, c.time6));
        }
    }
    EXPECT_EQ(ParseFileName("Front-Door+5_20240101-101010_4_300.avi").start, "2024/01/01 10:10:10");
}

TEST(RecordNames, WildcardsTypesAndPages) {
    EXPECT_TRUE(WildcardMatch("*+3_20240101*.avi", "Gate+3_20240101-100000_1_300.AVI"));
    EXPECT_FALSE(WildcardMatch("*+3_20240101*.avi", "Gate+33_20240101-100000_1_300.avi"));
    EXPECT_FALSE(WildcardMatch("*.avi", "clip.avi.txt"));
    EXPECT_EQ(TypeCodeOfIndex(0), 0);
    EXPECT_EQ(TypeCodeOfIndex(1), 1);
    EXPECT_EQ(TypeCodeOfIndex(2), 2);
    EXPECT_EQ(TypeCodeOfIndex(3), 4);
    EXPECT_EQ(PageCountOf(0), 0);
    EXPECT_EQ(PageCountOf(200), 1);
    EXPECT_EQ(PageCountOf(201), 2);
}

class RecordTreeSearch : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = ztx::fixtures::MakeTempDir("play_root_a");
        b_ = ztx::fixtures::MakeTempDir("play_root_b");
        // Gate+3 on root A over three days.
        W(a_, "Gate", 3, Day(2024, 1, 1, 9, 59, 0), 4, 120);
        W(a_, "Gate", 3, Day(2024, 1, 1, 10, 0, 0), 1, 300);
        W(a_, "Gate", 3, Day(2024, 1, 1, 10, 20, 0), 2, 60);
        W(a_, "Gate", 3, Day(2024, 1, 1, 11, 0, 0), 4, 1800);
        W(a_, "Gate", 3, Day(2024, 1, 1, 12, 0, 0), 4, -1);                  // still written
        W(a_, "Gate", 3, Day(2024, 1, 1, 13, 0, 0), 1, 0);                   // "_0"
        WriteRecording(a_, "Gate", 3, Day(2024, 1, 1, 14, 0, 0), 4, 50, 0);  // empty file
        W(a_, "Gate", 3, Day(2024, 1, 2, 9, 59, 0), 4, 120);
        W(a_, "Gate", 3, Day(2024, 1, 2, 10, 30, 0), 1, 100);
        W(a_, "Gate", 3, Day(2024, 1, 3, 7, 0, 0), 2, 30);
        W(a_, "Gate", 3, Day(2024, 1, 3, 8, 0, 0), 4, 60);
        W(a_, "Gate", 3, Day(2024, 1, 3, 8, 0, 1), 4, 10);
        // Foreign things in the tree.
        const fs::path day1 = fs::path(a_) / "ZTX" / "Gate+3" / "OV_Record" / "2024-01-01";
        std::ofstream(day1 / "notes.txt") << "x";
        std::ofstream(day1 / "holiday.avi") << "x";
        const fs::path backup = fs::path(a_) / "ZTX" / "Gate+3" / "OV_Record" / "backup";
        fs::create_directories(backup);
        std::ofstream(backup / "Gate+3_20240102-120000_1_10.avi") << "x";
        // Another camera whose id ends in 3, one with a non-ASCII name, and Gate on root B.
        W(a_, "Gate", 33, Day(2024, 1, 1, 10, 0, 0), 1, 10);
        W(a_, "Str\xC3\xB6m Kamera", 5, Day(2024, 1, 1, 10, 5, 0), 2, 45);
        W(b_, "Gate", 3, Day(2024, 1, 1, 9, 0, 0), 4, 600);
    }
    void TearDown() override {
        fs::remove_all(a_);
        fs::remove_all(b_);
    }
    void W(const std::string& root, const char* cam, int id, const std::tm& t, int type, int seconds) {
        WriteRecording(root, cam, id, t, type, seconds);
    }
    std::vector<std::string> DayNames(int id, const char* day, const char* day8, int typeIndex,
                                      std::vector<RecordFileEntry>* keep = nullptr) {
        std::vector<RecordFileEntry> files;
        std::tm noon = Day(2024, 1, 1, 12, 30, 0);
        noon.tm_isdst = -1;
        for (const std::string& root : {a_, b_}) {
            for (const std::string& folder : FindCameraFolders(root, id)) {
                CollectDayFiles(folder, day, day8, id, typeIndex, std::mktime(&noon), files);
            }
        }
        std::vector<std::string> names;
        for (const auto& f : files) {
            names.push_back(f.name);
        }
        if (keep != nullptr) {
            *keep = files;
        }
        return names;
    }
    std::vector<std::string> RangeNames(int from, int to, int start, int end, int typeIndex = 0) {
        std::vector<SearchResultEntry> results;
        SearchCameraRange(a_, 3, RangeQuery{from, to, start, end, typeIndex}, results);
        std::vector<std::string> names;
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].index, int(i));
            names.push_back(results[i].name);
        }
        return names;
    }
    std::string a_, b_;
};

TEST_F(RecordTreeSearch, DayListsBothRootsInOrderAndSkipsEmptyAndZeroFiles) {
    std::vector<RecordFileEntry> files;
    EXPECT_EQ(
        DayNames(3, "2024-01-01", "20240101", 0, &files),
        (std::vector<std::string>{"Gate+3_20240101-095900_4_120.avi", "Gate+3_20240101-100000_1_300.avi",
                                  "Gate+3_20240101-102000_2_60.avi", "Gate+3_20240101-110000_4_1800.avi",
                                  "Gate+3_20240101-120000_4.avi", "Gate+3_20240101-090000_4_600.avi"}));
    // The file still written runs up to now (12:30).
    EXPECT_TRUE(files[4].unfinished);
    EXPECT_EQ(files[4].duration, 1800);
    EXPECT_EQ(files[4].type, 4);
    EXPECT_EQ(files[1].start, "100000");
    EXPECT_EQ(files[1].duration, 300);
    EXPECT_EQ(files[1].type, 1);
    // Schedule is record type 4.
    EXPECT_EQ(
        DayNames(3, "2024-01-01", "20240101", 3),
        (std::vector<std::string>{"Gate+3_20240101-095900_4_120.avi", "Gate+3_20240101-110000_4_1800.avi",
                                  "Gate+3_20240101-120000_4.avi", "Gate+3_20240101-090000_4_600.avi"}));
    EXPECT_EQ(DayNames(3, "2024-01-01", "20240101", 2),
              (std::vector<std::string>{"Gate+3_20240101-102000_2_60.avi"}));
    EXPECT_TRUE(DayNames(3, "2024-01-04", "20240104", 0).empty());
}

// A recording whose still stretches hold their pictures, finished after a crash, lies on the time
// line for the whole time it was recorded: the name carries its true span, which the day search
// and the bar take as they take any other.
TEST(TimelineOfHeldRecording, ABarSpansTheTimeTheFileCovers) {
    const std::string clip = ztx::fixtures::MakeClip(ztx::fixtures::HeldStretchClip());
    ASSERT_FALSE(clip.empty());
    const std::string root = ztx::fixtures::MakeTempDir("timeline-held");
    const fs::path camera = fs::path(root) / "ZTX" / "Gate+3";
    fs::create_directories(camera / "OV_Record" / "2024-01-01");
    ASSERT_TRUE(ztx::fixtures::CopyCutBeforeIndex(
        clip, (camera / "OV_Record" / "2024-01-01" / "Gate+3_20240101-120000_2.avi").string()));
    // A start-up a minute on: a file's stamp may run a clock tick ahead of time().
    ASSERT_EQ(1u, FinishCutRecordings({root}, {}, std::time(nullptr) + 60).size());

    std::vector<RecordFileEntry> files;
    CollectDayFiles(camera.string(), "2024-01-01", "20240101", 3, 0, std::time(nullptr), files);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(11, files[0].duration);  // 10 s of slots, plus one as every name counts
    // The hour from 11:30 on a 3600-pixel axis: a pixel a second, so the bar from 12:00:00 is 11 wide.
    EXPECT_EQ(std::make_pair(1800, 1811), GetBarRange(12 * 3600, files[0].duration, 5, 12 * 60 + 30, 3600));
    fs::remove_all(root);
}

TEST_F(RecordTreeSearch, NonAsciiAndSanitisedCameraNamesAreFound) {
    std::vector<RecordFileEntry> files;
    EXPECT_EQ(DayNames(5, "2024-01-01", "20240101", 0, &files),
              (std::vector<std::string>{"Str\xC3\xB6m Kamera+5_20240101-100500_2_45.avi"}));
    EXPECT_TRUE(fs::exists(fs::u8path(files[0].path)));
    // A name with a slash goes through the engine's sanitiser on both sides.
    W(a_, "Yard/North", 7, Day(2024, 1, 1, 8, 0, 0), 1, 5);
    const auto names = DayNames(7, "2024-01-01", "20240101", 0);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find('/'), std::string::npos);
}

TEST_F(RecordTreeSearch, RangeAppliesStartOnFirstDayAndEndOnLastDay) {
    EXPECT_EQ(
        RangeNames(20240101, 20240103, 100000, 80000),
        (std::vector<std::string>{"Gate+3_20240101-100000_1_300.avi", "Gate+3_20240101-102000_2_60.avi",
                                  "Gate+3_20240101-110000_4_1800.avi", "Gate+3_20240101-120000_4.avi",
                                  "Gate+3_20240102-095900_4_120.avi", "Gate+3_20240102-103000_1_100.avi",
                                  "Gate+3_20240103-070000_2_30.avi", "Gate+3_20240103-080000_4_60.avi"}));
    // One day: both bounds on it.
    EXPECT_EQ(RangeNames(20240102, 20240102, 100000, 110000),
              (std::vector<std::string>{"Gate+3_20240102-103000_1_100.avi"}));
    std::vector<SearchResultEntry> results;
    SearchCameraRange(a_, 3, RangeQuery{20240102, 20240102, 100000, 110000, 0}, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].start, "2024/01/02 10:30:00");
    EXPECT_EQ(results[0].durationText, "100");
    EXPECT_EQ(results[0].type, 1);
}

TEST_F(RecordTreeSearch, FolderListsEveryAviWhateverItsName) {
    std::vector<SearchResultEntry> results;
    CollectFolder((fs::path(a_) / "ZTX" / "Gate+3" / "OV_Record" / "2024-01-01").string(), results);
    std::vector<std::string> names;
    for (const auto& r : results) {
        names.push_back(r.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Gate+3_20240101-095900_4_120.avi", "Gate+3_20240101-100000_1_300.avi",
                         "Gate+3_20240101-102000_2_60.avi", "Gate+3_20240101-110000_4_1800.avi",
                         "Gate+3_20240101-120000_4.avi", "Gate+3_20240101-130000_1_0.avi",
                         "Gate+3_20240101-140000_4_50.avi", "holiday.avi"}));
    EXPECT_EQ(results[4].type, -1);  // unfinished: no duration, not the pattern
    EXPECT_TRUE(results[4].start.empty());
    EXPECT_EQ(results[7].type, -1);
    EXPECT_EQ(results[1].start, "2024/01/01 10:00:00");
    std::vector<SearchResultEntry> none;
    CollectFolder((fs::path(a_) / "ZTX").string(), none);
    EXPECT_TRUE(none.empty());
}

TEST_F(RecordTreeSearch, RangeStopsOnceMoreThan5000AreHeld) {
    for (int i = 0; i < 5100; ++i) {
        W(a_, "Many", 9, Day(2024, 2, 1, i / 3600, i / 60 % 60, i % 60), 1, 1);
    }
    std::vector<SearchResultEntry> results;
    SearchCameraRange(a_, 9, RangeQuery{20240101, 20241231, 0, 235959, 0}, results);
    EXPECT_EQ(results.size(), 5001u);
    EXPECT_EQ(results.back().name, "Many+9_20240201-012320_1_1.avi");  // the 5001st in name order
}
