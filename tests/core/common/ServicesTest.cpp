/*
 * Tests the platform service helpers: the registry emulation, the CPU and memory gauges, the
 * file-version text, the autostart entry and record-root parameter parsing. The gauge calculations
 * are tested through pure functions on given counters or a written meminfo file. They are then run
 * once against the live system with range checks only. Tests that write settings first call
 * TempProgramDir::ConfigHome.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fstream>

#include "core/common/AutoStart.h"
#include "core/common/Registry.h"
#include "core/common/SystemGauges.h"
#include "tests/support/TempProgramDir.h"

namespace {

TEST(RegistryTest, MissingValuesReadTheirDefaultsAndWritesReadBack) {
    TempProgramDir::ConfigHome();
    CRegistry reg;
    // A key that does not exist reads as the given default, 7.
    EXPECT_EQ(reg.ReadDword(RegRoot::CurrentUser, "SOFTWARE\\Nope", "HidePTZTool", 7u), 7u);
    // An empty key path is refused: creating it and writing under it both return 0.
    EXPECT_EQ(reg.CreateKey(RegRoot::CurrentUser, ""), 0);
    EXPECT_EQ(reg.WriteDword(RegRoot::CurrentUser, "", "x", 1), 0);
    ASSERT_EQ(reg.WriteDword(RegRoot::CurrentUser, kRegProductKey, kRegHidePtzTool, 1), 1);
    EXPECT_EQ(reg.ReadDword(RegRoot::CurrentUser, kRegProductKey, kRegHidePtzTool, 0), 1u);
    ASSERT_EQ(reg.WriteValue(RegRoot::CurrentUser, kRegProductKey, "Name", QString("abcdefgh")), 1);
    // A limit of 5 returns the four characters abcd, so the limit counts one slot beyond the text.
    EXPECT_EQ(reg.ReadString(RegRoot::CurrentUser, kRegProductKey, "Name", "", 5), "abcd");
}

TEST(GaugeTest, CpuLoadBetweenSamples) {
    struct Case {
        unsigned long long idle0, total0, idle1, total1;
        int load;
    };
    // Load is the busy share of the total delta. From (100,200) to (190,300), idle grows by 90 of
    // 100, giving 10. No elapsed time, or counters running backwards, give 0.
    for (const Case& c : {Case{100, 200, 190, 300, 10}, Case{0, 0, 0, 100, 100}, Case{50, 100, 150, 200, 0},
                          Case{10, 100, 10, 100, 0}, Case{10, 100, 5, 90, 0}}) {
        EXPECT_EQ(CCpuUsage::LoadBetween(c.idle0, c.total0, c.idle1, c.total1), c.load);
    }
    CCpuUsage cpu;
    // The first call has no earlier sample and returns 0; the second lies between 0 and 100.
    EXPECT_EQ(cpu.GetCpuUsage(), 0);
    const int second = cpu.GetCpuUsage();
    EXPECT_GE(second, 0);
    EXPECT_LE(second, 100);
}

TEST(GaugeTest, MemoryLoadIsTheShareInUse) {
    QTemporaryDir dir;
    const QString path = dir.filePath("meminfo");
    std::ofstream(path.toStdString())
        << "MemTotal:       16000000 kB\nMemFree:  1000 kB\nMemAvailable:    4000000 kB\n";
    // The used share comes from MemAvailable, not MemFree: 4000000 of 16000000 available leaves 75
    // percent in use.
    EXPECT_EQ(GetMemoryLoad(path), 75);
    std::ofstream(path.toStdString()) << "MemTotal: 0 kB\n";
    // A zero total and an unreadable file both give -1.
    EXPECT_EQ(GetMemoryLoad(path), -1);
    EXPECT_EQ(GetMemoryLoad(dir.filePath("missing")), -1);
    const int real = GetMemoryLoad();
    EXPECT_GT(real, 0);
    EXPECT_LE(real, 100);
}

TEST(FileVersionTest, FourPartsAndSuffix) {
    EXPECT_EQ(FormatFileVersion("1.0.3.7"), "1.0.3.7-r1");
    // Versions are padded to four parts and given the -r1 suffix.
    EXPECT_EQ(FormatFileVersion("1.0.0"), "1.0.0.0-r1");
    QString text;
    EXPECT_EQ(GetFileVersionText(text), 1);
    EXPECT_TRUE(text.endsWith("-r1"));
}

TEST(AutoStartTest, EntryIsWrittenWithTheProgramPathAndRemoved) {
    TempProgramDir::ConfigHome();
    ASSERT_TRUE(SetAutoStart(true, "/opt/ztx dir/OstrilaneZTXFenn"));
    EXPECT_TRUE(IsAutoStartEnabled());
    QFile f(AutoStartFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The program path is quoted in the Exec line because it contains a space.
    EXPECT_TRUE(f.readAll().contains("Exec=\"/opt/ztx dir/OstrilaneZTXFenn\""));
    // A relative program path is refused.
    EXPECT_FALSE(SetAutoStart(true, "relative/path"));
    ASSERT_TRUE(SetAutoStart(false, QString()));
    EXPECT_FALSE(IsAutoStartEnabled());
}

}  // namespace

#include "core/common/RecordRoot.h"

namespace {

TEST(RecordRootTest, ParamValuesBecomeAbsoluteRoots) {
    const std::string def = DefaultRecordRoot();
    struct Case {
        std::string value;
        std::vector<std::string> roots;
    };
    const Case cases[] = {
        {"C:", {def}},
        {"", {def}},
        {"/mnt/a/;/mnt/b", {"/mnt/a", "/mnt/b"}},
        {"/mnt/a;;/mnt/a;D:", {"/mnt/a", def}},
        {"/", {"/"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordRootsFromParam(c.value), c.roots) << c.value;
    // When joining, empty entries and any entry containing the ; separator are left out.
    EXPECT_EQ(RecordRootsToParam({"/mnt/a", "", "/x;y", "/mnt/b"}), "/mnt/a;/mnt/b");
}

}  // namespace
