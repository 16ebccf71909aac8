/*
 * Tests PTZ control through CPtzMgr and imaging control through CImage against a FakeOnvifDevice
 * made fresh for each test with default options. The PTZ tests check how direction and speed
 * become ContinuousMove velocities, how command numbers become auxiliary commands, and how preset
 * numbers map to tokens the camera hands out. The imaging tests read option ranges and settings,
 * write settings back, and drive focus. One test switches LC_NUMERIC to a comma-decimal locale to
 * check that numbers are still written and read with a point. Results are checked in the bodies
 * the fake recorded.
 */
#include "FakeOnvifDevice.h"
#include "onvif/NdOnvif.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

class PtzImaging : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each test sees a device with an empty
    // call log.
    FakeOnvifDevice dev{FakeOnvifDevice::Options{}};
};

TEST_F(PtzImaging, MovesAtTenthOfSpeed) {
    struct Case {
        int direction;
        int speed;
        const char* velocity;
    };
    // The speed is divided by ten and written with three decimals: 5 gives 0.500. Directions 0 to
    // 7 set the signs of pan x and tilt y (0 +y, 1 -y, 2 -x, 3 +x, 4 -x+y, 5 +x+y, 6 -x-y, 7
    // +x-y). Direction 8 is a negative zoom and 9 a positive one.
    const Case cases[] = {
        {0, 5, "PanTilt x=\"0.000\" y=\"0.500\""},
        {1, 5, "PanTilt x=\"0.000\" y=\"-0.500\""},
        {2, 10, "PanTilt x=\"-1.000\" y=\"0.000\""},
        {3, 1, "PanTilt x=\"0.100\" y=\"0.000\""},
        {4, 3, "PanTilt x=\"-0.300\" y=\"0.300\""},
        {5, 3, "PanTilt x=\"0.300\" y=\"0.300\""},
        {6, 3, "PanTilt x=\"-0.300\" y=\"-0.300\""},
        {7, 3, "PanTilt x=\"0.300\" y=\"-0.300\""},
        {8, 5, "Zoom x=\"-0.500\""},
        {9, 5, "Zoom x=\"0.500\""},
    };
    CPtzMgr ptz;
    ASSERT_EQ(0, ptz.Init_Ptz(dev.Url("/onvif/PTZ").c_str(), "admin", "s3cret", "Profile_0"));
    for (const Case& c : cases) {
        ASSERT_EQ(0, ptz.MoveOvPtz(c.direction, c.speed));
        const auto moves = dev.CallsOf("ContinuousMove");
        ASSERT_FALSE(moves.empty());
        EXPECT_NE(std::string::npos, moves.back().body.find(c.velocity)) << moves.back().body;
        EXPECT_NE(std::string::npos, moves.back().body.find(">Profile_0<"));
    }
    // Direction 10 is out of range and is refused.
    EXPECT_EQ(-1, ptz.MoveOvPtz(10, 5));
    ASSERT_EQ(0, ptz.StopOvPtz());
    EXPECT_EQ(1u, dev.CallsOf("Stop").size());
}

// The program runs under the user's locale; a comma locale is built for the test when none is
// installed.
bool UseCommaLocale(std::string& madeDir) {
    // An installed locale is used when there is one; otherwise the function falls back to building
    // one.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        return true;
    }
    // mkdtemp overwrites the XXXXXX in place, so the template has to be a writable array.
    char dir[] = "/tmp/ztx-locale-XXXXXX";
    if (access("/usr/bin/localedef", X_OK) != 0 || mkdtemp(dir) == nullptr) {
        return false;
    }
    // localedef compiles de_DE/UTF-8 into the temporary directory, and its output is discarded.
    const std::string cmd =
        std::string("/usr/bin/localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        return false;
    }
    madeDir = dir;
    // LOCPATH makes the setlocale call below look in the new directory.
    setenv("LOCPATH", dir, 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST_F(PtzImaging, MoveKeepsDecimalPointUnderCommaLocale) {
    std::string madeDir;
    if (!UseCommaLocale(madeDir)) {
        GTEST_SKIP() << "no comma locale available";
    }
    CPtzMgr ptz;
    ptz.Init_Ptz(dev.Url("/onvif/PTZ").c_str(), "admin", "s3cret", "Profile_0");
    // Results are only stored while the comma locale is active. Assertions come after the locale
    // is reset to "C" and the directory is removed, because a failing ASSERT returns at once and
    // would leave the process in the comma locale.
    const int rc = ptz.MoveOvPtz(0, 5);
    CImage img;
    img.Init_Image(dev.Url("/onvif/Imaging").c_str(), "admin", "s3cret");
    ImagingInfo info{};
    std::strcpy(info.token, "VS_main");
    const int read = img.GetImageInfo(&info);
    std::setlocale(LC_NUMERIC, "C");
    if (!madeDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(madeDir, ec);
    }
    ASSERT_EQ(0, rc);
    // 0.5 must be written with a point as "0.500", not "0,500".
    EXPECT_NE(std::string::npos, dev.CallsOf("ContinuousMove").back().body.find("y=\"0.500\""));
    ASSERT_EQ(0, read);
    // A locale-dependent parse would stop at the '.' and read 128 instead of 128.5.
    EXPECT_FLOAT_EQ(128.5f, info.value[0]);
}

TEST_F(PtzImaging, AuxiliaryCommands) {
    CPtzMgr ptz;
    ptz.Init_Ptz(dev.Url("/onvif/PTZ").c_str(), "admin", "s3cret", "Profile_0");
    // Each of these command numbers sends one SendAuxiliaryCommand whose body holds the text
    // AuxiliaryCommandFor returns, eight calls in all.
    for (int cmd : {2, 3, 5, 6, 7, 8, 12, 13}) {
        ASSERT_EQ(0, ptz.SendPtzCmd(cmd, 5)) << cmd;
        EXPECT_NE(std::string::npos,
                  dev.CallsOf("SendAuxiliaryCommand").back().body.find(CPtzMgr::AuxiliaryCommandFor(cmd)));
    }
    EXPECT_EQ(8u, dev.CallsOf("SendAuxiliaryCommand").size());
    // Command 4 sends a ContinuousMove instead, with x 0.500 from speed 5, and no auxiliary call.
    ASSERT_EQ(0, ptz.SendPtzCmd(4, 5));  // auto scan pans until stopped
    EXPECT_NE(std::string::npos, dev.CallsOf("ContinuousMove").back().body.find("x=\"0.500\""));
    // Command 9 is refused and sends nothing, so the auxiliary count stays at 8.
    EXPECT_EQ(-1, ptz.SendPtzCmd(9, 5));
    EXPECT_EQ(8u, dev.CallsOf("SendAuxiliaryCommand").size());
}

TEST_F(PtzImaging, PresetsMapToCameraTokens) {
    CPtzMgr ptz;
    ptz.Init_Ptz(dev.Url("/onvif/PTZ").c_str(), "admin", "s3cret", "Profile_0");
    // Preset numbers map to tokens the camera returns. The first SetPreset sends only the name
    // "3". Repeating it sends the stored token PT100, so the camera overwrites that preset instead
    // of adding a new one.
    EXPECT_EQ(-1, ptz.GotoPreset(3));  // nothing stored yet
    ASSERT_EQ(0, ptz.SetPreset(3));
    EXPECT_NE(std::string::npos, dev.CallsOf("SetPreset").back().body.find("PresetName>3<"));
    ASSERT_EQ(0, ptz.SetPreset(3));  // again: overwrites the same camera preset
    EXPECT_NE(std::string::npos, dev.CallsOf("SetPreset").back().body.find("PresetToken>PT100<"));
    ASSERT_EQ(0, ptz.GotoPreset(3));
    EXPECT_NE(std::string::npos, dev.CallsOf("GotoPreset").back().body.find("PresetToken>PT100<"));
    ASSERT_EQ(0, ptz.RemovePreset(3));
    // RemovePreset drops the mapping, so going to 3 fails again. Preset 0 is refused.
    EXPECT_EQ(-1, ptz.GotoPreset(3));
    EXPECT_EQ(-1, ptz.SetPreset(0));
}

TEST_F(PtzImaging, CallsWithoutInitFail) {
    CPtzMgr ptz;
    // Without Init_Ptz or Init_Image each call fails with -1.
    EXPECT_EQ(-1, ptz.MoveOvPtz(0, 5));
    EXPECT_EQ(-1, ptz.StopOvPtz());
    CImage img;
    ImagingOption opt{};
    EXPECT_EQ(-1, img.GetImageOption(&opt));
    EXPECT_EQ(-1, img.Stop("VideoSource_1"));
}

TEST_F(PtzImaging, ImagingReadAndWrite) {
    CImage img;
    ASSERT_EQ(0, img.Init_Image(dev.Url("/onvif/Imaging").c_str(), "admin", "s3cret"));
    ImagingOption opt{};
    std::strcpy(opt.token, "VS_main");
    ASSERT_EQ(0, img.GetImageOption(&opt));
    // Row 0 is used for brightness (0 to 255) and row 2 starts at -50. Row 3, sharpness, falls
    // back to a maximum of 100 because the fake offers none.
    EXPECT_FLOAT_EQ(0, opt.range[0][0]);
    EXPECT_FLOAT_EQ(255, opt.range[0][1]);
    EXPECT_FLOAT_EQ(-50, opt.range[2][0]);
    EXPECT_FLOAT_EQ(100, opt.range[3][1]);  // sharpness not offered: default range

    ImagingInfo info{};
    std::strcpy(info.token, "VS_main");
    ASSERT_EQ(0, img.GetImageInfo(&info));
    EXPECT_FLOAT_EQ(128.5f, info.value[0]);
    EXPECT_FLOAT_EQ(49.5f, info.value[1]);
    EXPECT_FLOAT_EQ(-10, info.value[2]);

    // Brightness is changed to 49.5 and must be sent as 49.500, with the video source token, and
    // with no Sharpness element.
    info.value[0] = 49.5f;
    ASSERT_EQ(0, img.SetImageInfo(&info));
    const std::string set = dev.CallsOf("SetImagingSettings").back().body;
    EXPECT_NE(std::string::npos, set.find("Brightness>49.500<"));
    EXPECT_NE(std::string::npos, set.find("VideoSourceToken>VS_main<"));
    EXPECT_EQ(std::string::npos, set.find("Sharpness"));  // left out: the camera has none

    FocusOption focus{};
    std::strcpy(focus.token, "VS_main");
    ASSERT_EQ(0, img.GetFocusOption(&focus));
    // The focus range is -2 to 2; a speed of 0.3 must be sent as "0.300".
    EXPECT_FLOAT_EQ(-2, focus.min);
    EXPECT_FLOAT_EQ(2, focus.max);
    FocusMoveInfo move{};
    std::strcpy(move.token, "VS_main");
    move.speed = 0.3f;
    ASSERT_EQ(0, img.FocusMove(&move));
    EXPECT_NE(std::string::npos, dev.CallsOf("Move").back().body.find("Speed>0.300<"));
    ASSERT_EQ(0, img.Stop("VS_main"));
}

// "VideoSource_1" is sent unchanged until profiles have been read. After a separate CMedia reads
// them on the same device, img sends VS_main for it even though img itself was never given the
// profiles. Any other token such as "Other" passes through unchanged.
TEST_F(PtzImaging, PlaceholderTokenMeansTheProfilesVideoSource) {
    CImage img;
    img.Init_Image(dev.Url("/onvif/Imaging").c_str(), "admin", "s3cret");
    EXPECT_EQ(0, img.Stop("VideoSource_1"));  // profiles not read yet: sent as given
    EXPECT_NE(std::string::npos, dev.CallsOf("Stop").back().body.find(">VideoSource_1<"));

    CMedia media(dev.Url("/onvif/Media").c_str(), "admin", "s3cret");
    ASSERT_EQ(0, media.Init_Media());
    FocusMoveInfo move{};
    std::strcpy(move.token, "VideoSource_1");
    ASSERT_EQ(0, img.FocusMove(&move));
    EXPECT_NE(std::string::npos, dev.CallsOf("Move").back().body.find(">VS_main<"));
    EXPECT_EQ(0, img.Stop("Other"));
    EXPECT_NE(std::string::npos, dev.CallsOf("Stop").back().body.find(">Other<"));
}

}  // namespace
