#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <cstring>

#include "FakeOnvifDevice.h"
#include "core/controls/ImageButton.h"
#include "core/controls/Prompt.h"
#include "core/controls/Sliders.h"
#include "core/db/Db.h"
#include "core/services/Globals.h"
#include "live/LiveGlobals.h"
#include "live/ptz/PtzMath.h"
#include "live/ptz/PtzPanelDlg.h"
#include "tests/fixtures/Wait.h"
#include "tests/support/TempProgramDir.h"
#include "tests/support/TestApp.h"

using ztx::fixtures::kDeadlineMs;

namespace {

using namespace ptz;

TEST(PtzMath, PacingAndDirections) {
    const struct {
        int button;
        int direction;
        int interval;
    } cases[] = {
        {kTop, 0, 20},       {kBottom, 1, 20},   {kLeft, 2, 20},         {kRight, 3, 20},
        {kTopLeft, 4, 20},   {kTopRight, 5, 20}, {kBottomLeft, 6, 20},   {kBottomRight, 7, 20},
        {kZoomOut, 8, 200},  {kZoomIn, 9, 200},  {kFocusMinus, -1, 200}, {kFocusPlus, -1, 200},
        {kIrisMinus, -1, 0}, {kIrisPlus, -1, 0}, {kAutoScan, -1, 0},     {kLight, -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.direction, MoveDirection(c.button)) << c.button;
        EXPECT_EQ(c.interval, HoldIntervalMs(c.button)) << c.button;
    }
}

TEST(PtzMath, SlidersNeverDivideByZero) {
    const struct {
        float value, min, max;
        int slider;
    } toSlider[] = {
        {49.5f, 0, 100, 50},  // the camera's 49.5 shows as 50
        {0, 0, 100, 0},       {99, 0, 100, 100},  {500, 0, 100, 100}, {-5, 0, 100, 0},
        {128.5f, 0, 255, 50}, {-10, -50, 50, 40}, {0.5f, 0, 1, 50},  // a range of 1: the whole range
        {0.25f, 0, 0.5f, 50},                                        // below 1
        {3, 3, 3, 50},                                               // empty
        {1, 5, 2, 50},                                               // reversed
    };
    for (const auto& c : toSlider) {
        EXPECT_EQ(c.slider, SliderFromValue(c.value, c.min, c.max))
            << c.value << " " << c.min << " " << c.max;
    }
    const struct {
        int pos;
        float min, max, value;
    } toValue[] = {
        {50, 0, 100, 49.5f}, {0, 0, 100, 0}, {100, 0, 100, 99}, {50, -50, 50, -0.5f},
        {50, 0, 1, 0.5f},    {100, 0, 1, 1}, {50, 3, 3, 3},     {150, 0, 100, 99},
    };
    for (const auto& c : toValue) {
        EXPECT_FLOAT_EQ(c.value, ValueFromSlider(c.pos, c.min, c.max))
            << c.pos << " " << c.min << " " << c.max;
    }
    EXPECT_FLOAT_EQ(0.3f, FocusSpeed(true, 3, -1.0f, 1.0f));
    EXPECT_FLOAT_EQ(-0.3f, FocusSpeed(false, 3, -1.0f, 1.0f));
}

// The panel against the fake device, which has an imaging service or none.
template <bool kImaging>
class PtzPanelOn : public ::testing::Test {
protected:
    static FakeOnvifDevice::Options DeviceOptions() {
        FakeOnvifDevice::Options o;
        o.noImaging = !kImaging;
        return o;
    }
    void SetUp() override {
        EnsureApp("live_ptz_test");
        g_bAdministrator = 1;
        live::g_bSelectedCameraOffline = false;
        SetPromptHook([this](const QString& text, bool) {
            prompts << text;
            return 1;
        });
        CameraRecord cam{};
        std::strcpy(cam.ip, "127.0.0.1");
        const std::string url = dev.Url("/");
        const std::string port = url.substr(url.rfind(':') + 1, url.find('/', 7) - url.rfind(':') - 1);
        std::strncpy(cam.onvifport, port.c_str(), sizeof cam.onvifport - 1);
        std::strcpy(cam.username, "admin");
        std::strcpy(cam.password, "s3cret");
        std::strcpy(cam.type, "0");
        std::strcpy(cam.status, "1");
        ASSERT_EQ(0, DbInsertCamera(&cam));
        cameraId = cam.id;
        panel = std::make_unique<CPtzPanelDlg>();
        panel->resize(240, 330);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    void TearDown() override {
        panel.reset();
        SetPromptHook(nullptr);
        g_bAdministrator = 0;
    }

    void Load() {
        panel->SetCameraId(cameraId);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->LoadedCameraId() == cameraId; }, kDeadlineMs));
        ASSERT_TRUE(Idle());
    }
    // The worker has done every job and the panel has taken in what it reported.
    bool Idle() {
        const bool idle = QTest::qWaitFor([&] { return panel->PendingCalls() == 0; }, kDeadlineMs);
        QCoreApplication::sendPostedEvents();
        return idle;
    }
    QPoint Center(int id) { return panel->Button(id)->rect().center(); }
    std::vector<std::string> PtzOps() {
        std::vector<std::string> ops;
        for (const auto& c : dev.Calls()) {
            if (c.path == "/onvif/PTZ") {
                ops.push_back(c.op);
            }
        }
        return ops;
    }
    size_t Count(const std::string& op) { return dev.CallsOf(op).size(); }
    // Holds the button until the camera has seen n moves.
    void HoldUntilMoves(int id, size_t n) {
        QTest::mousePress(panel->Button(id), Qt::LeftButton, Qt::NoModifier, Center(id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Count("ContinuousMove") >= n; }, kDeadlineMs));
    }
    // After the stop nothing moves any more.
    void ExpectEndsWithStop() {
        ASSERT_TRUE(Idle());
        const auto ops = PtzOps();
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ("Stop", ops.back());
        EXPECT_EQ(0, panel->HeldButton());
        EXPECT_EQ(0, panel->HoldTimerInterval());
    }

    TempProgramDir home;
    FakeOnvifDevice dev{DeviceOptions()};
    std::unique_ptr<CPtzPanelDlg> panel;
    int cameraId = -1;
    QStringList prompts;
};

using PtzPanel = PtzPanelOn<true>;
using PtzPanelWithoutImaging = PtzPanelOn<false>;

TEST_F(PtzPanel, FreshPanelLoadsTheCameraPictureSettings) {
    // A fresh installation: speed 5, preset 1, light and wiper off.
    EXPECT_EQ("5", panel->SpeedCombo()->currentText());
    EXPECT_EQ("1", panel->PresetCombo()->currentText());
    EXPECT_FALSE(panel->IsLightOn());
    EXPECT_FALSE(panel->IsWiperOn());
    Load();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel->Slider(0)->value() != 50 || panel->Slider(1)->value() == 40; }, kDeadlineMs));
    EXPECT_EQ(50, panel->Slider(0)->value());  // brightness 128.5 of 0-255
    EXPECT_EQ(40, panel->Slider(1)->value());  // contrast -10 of -50..50
    EXPECT_EQ(50, panel->Slider(2)->value());  // saturation 49.5 of 0-100
    EXPECT_TRUE(panel->Slider(0)->isEnabled());
    EXPECT_TRUE(panel->Button(kDefault)->isEnabled());
    // The imaging calls name the video source of the profile.
    const auto options = dev.CallsOf("GetOptions");
    ASSERT_FALSE(options.empty());
    EXPECT_NE(std::string::npos, options.back().body.find(">VS_main<")) << options.back().body;
    if (qEnvironmentVariableIsSet("ZTX_SCREENSHOT_DIR")) {  // for a person to look at
        panel->grab().save(qEnvironmentVariable("ZTX_SCREENSHOT_DIR") + "/ptz-panel.png", "PNG");
    }
}

TEST_F(PtzPanel, HeldDirectionRepeatsAndEveryWayOfLettingGoStops) {
    Load();
    // Released on the button.
    HoldUntilMoves(kTop, 3);
    EXPECT_EQ(kTop, panel->HeldButton());
    EXPECT_EQ(20, panel->HoldTimerInterval());
    EXPECT_NE(std::string::npos, dev.CallsOf("ContinuousMove").back().body.find("y=\"0.500\""));  // speed 5
    QTest::mouseRelease(panel->Button(kTop), Qt::LeftButton, Qt::NoModifier, Center(kTop));
    ExpectEndsWithStop();
    const size_t stops = Count("Stop");

    // The pointer slides off the held button.
    HoldUntilMoves(kZoomIn, Count("ContinuousMove") + 2);
    EXPECT_EQ(200, panel->HoldTimerInterval());
    QTest::mouseMove(panel->Button(kZoomIn), Center(kZoomIn) + QPoint(60, 0));
    ExpectEndsWithStop();
    QTest::mouseRelease(panel->Button(kZoomIn), Qt::LeftButton, Qt::NoModifier,
                        Center(kZoomIn) + QPoint(60, 0));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(stops + 1, Count("Stop"));  // one stop per press

    // Another window takes the focus while the button is held.
    QWidget other;
    other.resize(100, 100);
    HoldUntilMoves(kBottomRight, Count("ContinuousMove") + 2);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ExpectEndsWithStop();
    EXPECT_EQ(stops + 2, Count("Stop"));
}

TEST_F(PtzPanel, FocusIrisPresetsAndSwitches) {
    Load();
    // Focus minus at speed 3 moves at the camera's maximum focus speed x 0.3 and stops the
    // focus (not the head) on release.
    panel->SpeedCombo()->setCurrentIndex(2);
    QTest::mousePress(panel->Button(kFocusMinus), Qt::LeftButton, Qt::NoModifier, Center(kFocusMinus));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count("Move") >= 1; }, kDeadlineMs));
    EXPECT_EQ(200, panel->HoldTimerInterval());
    QTest::mouseRelease(panel->Button(kFocusMinus), Qt::LeftButton, Qt::NoModifier, Center(kFocusMinus));
    ASSERT_TRUE(Idle());
    const auto moves = dev.CallsOf("Move");
    EXPECT_NE(std::string::npos, moves.front().body.find("0.600")) << moves.front().body;  // 2 x 3 / 10
    EXPECT_NE(std::string::npos, moves.front().body.find("VS_main"));
    const auto calls = dev.Calls();
    EXPECT_EQ("/onvif/Imaging", calls.back().path);
    EXPECT_EQ("Stop", calls.back().op);

    // Iris: the step while pressed, a stop when let go.
    const size_t aux = Count("SendAuxiliaryCommand");
    QTest::mouseClick(panel->Button(kIrisPlus), Qt::LeftButton, Qt::NoModifier, Center(kIrisPlus));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(aux + 1, Count("SendAuxiliaryCommand"));
    EXPECT_EQ("Stop", PtzOps().back());

    // Presets: set, go and remove preset 3.
    panel->PresetCombo()->setCurrentIndex(2);
    for (int id : {kSetPreset, kGotoPreset, kClearPreset}) {
        QTest::mouseClick(panel->Button(id), Qt::LeftButton, Qt::NoModifier, Center(id));
        ASSERT_TRUE(Idle());
    }
    ASSERT_EQ(1u, dev.CallsOf("SetPreset").size());
    EXPECT_NE(std::string::npos, dev.CallsOf("SetPreset")[0].body.find(">3<"));
    EXPECT_EQ(1u, dev.CallsOf("GotoPreset").size());
    EXPECT_EQ(1u, dev.CallsOf("RemovePreset").size());

    // Light and wiper switch on, then off.
    QTest::mouseClick(panel->Button(kLight), Qt::LeftButton, Qt::NoModifier, Center(kLight));
    EXPECT_TRUE(panel->IsLightOn());
    QTest::mouseClick(panel->Button(kLight), Qt::LeftButton, Qt::NoModifier, Center(kLight));
    EXPECT_FALSE(panel->IsLightOn());
    ASSERT_TRUE(Idle());
    EXPECT_EQ(aux + 3, Count("SendAuxiliaryCommand"));
    EXPECT_TRUE(prompts.isEmpty());
}

// A quick hand presses focus right after choosing the camera, before the camera's focus range
// has been read: the focus still moves at the camera's own speed, not at a guess.
TEST_F(PtzPanel, FocusPressedBeforeTheCameraIsReadMovesAtItsOwnSpeed) {
    panel->SpeedCombo()->setCurrentIndex(2);
    panel->SetCameraId(cameraId);
    QTest::mousePress(panel->Button(kFocusMinus), Qt::LeftButton, Qt::NoModifier, Center(kFocusMinus));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count("Move") >= 1; }, kDeadlineMs));
    QTest::mouseRelease(panel->Button(kFocusMinus), Qt::LeftButton, Qt::NoModifier, Center(kFocusMinus));
    ASSERT_TRUE(Idle());
    ASSERT_EQ(1u, Count("GetImagingSettings"));
    for (const auto& move : dev.CallsOf("Move")) {
        EXPECT_NE(std::string::npos, move.body.find("0.600")) << move.body;  // 2 x 3 / 10
    }
    EXPECT_EQ("Stop", dev.Calls().back().op);
}

// The picture sliders wait for the camera's own settings: moved before those have arrived, one
// slider would write the other three back to the camera as the panel last showed them.
TEST_F(PtzPanel, PictureSlidersWaitForTheCameraSettings) {
    panel->SetCameraId(cameraId);
    CColorSliderCtrl* brightness = panel->Slider(0);
    EXPECT_FALSE(brightness->isEnabled());
    QTest::mouseClick(brightness, Qt::LeftButton, Qt::NoModifier,
                      QPoint(brightness->width() - 4, brightness->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count("GetImagingSettings") >= 1; }, kDeadlineMs));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(0u, Count("SetImagingSettings"));
    EXPECT_TRUE(brightness->isEnabled());
    EXPECT_EQ(50, brightness->value());        // brightness 128.5 of 0-255
    EXPECT_EQ(40, panel->Slider(1)->value());  // contrast -10 of -50..50
}

TEST_F(PtzPanel, PictureSettingsAreWrittenAndTheAdministratorsOnly) {
    Load();
    QTest::mouseClick(panel->Button(kDefault), Qt::LeftButton, Qt::NoModifier, Center(kDefault));
    ASSERT_TRUE(Idle());
    ASSERT_EQ(1u, Count("SetImagingSettings"));
    const std::string body = dev.CallsOf("SetImagingSettings")[0].body;
    EXPECT_NE(std::string::npos, body.find(">127.000<")) << body;  // brightness 0 + 254 x 0.5
    EXPECT_NE(std::string::npos, body.find(">49.500<")) << body;   // saturation
    EXPECT_NE(std::string::npos, body.find(">-0.500<")) << body;   // contrast
    EXPECT_NE(std::string::npos, body.find("VS_main")) << body;

    // A click on the brightness slider's channel moves it and writes the new value.
    CColorSliderCtrl* brightness = panel->Slider(0);
    QTest::mouseClick(brightness, Qt::LeftButton, Qt::NoModifier,
                      QPoint(brightness->width() - 4, brightness->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count("SetImagingSettings") >= 2; }, kDeadlineMs));
    EXPECT_GT(brightness->value(), 80);

    // A viewer may steer, but not change the camera's presets or picture.
    g_bAdministrator = 0;
    panel->SetCameraId(-1);
    Load();
    EXPECT_FALSE(panel->Button(kSetPreset)->isEnabled());
    EXPECT_FALSE(panel->Button(kClearPreset)->isEnabled());
    EXPECT_FALSE(panel->Button(kDefault)->isEnabled());
    EXPECT_FALSE(brightness->isEnabled());
    const size_t sets = Count("SetImagingSettings");
    const size_t lookups = Count("GetPresets");
    QTest::mouseClick(panel->Button(kGotoPreset), Qt::LeftButton, Qt::NoModifier, Center(kGotoPreset));
    QTest::mouseClick(panel->Button(kSetPreset), Qt::LeftButton, Qt::NoModifier, Center(kSetPreset));
    QTest::mouseClick(brightness, Qt::LeftButton, Qt::NoModifier, QPoint(4, brightness->height() / 2));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(0u, dev.CallsOf("SetPreset").size());
    EXPECT_EQ(sets, Count("SetImagingSettings"));
    EXPECT_EQ(lookups + 1, Count("GetPresets"));  // going to a preset looks it up
}

TEST_F(PtzPanel, RtspCamerasAndOfflineCamerasAreNotSteered) {
    CameraRecord rtsp{};
    std::strcpy(rtsp.ip, "127.0.0.1");
    std::strcpy(rtsp.type, "1");
    ASSERT_EQ(0, DbInsertCamera(&rtsp));
    panel->SetCameraId(rtsp.id);
    EXPECT_EQ(-1, panel->CameraId());

    Load();
    live::g_bSelectedCameraOffline = true;
    QTest::mouseClick(panel->Button(kTop), Qt::LeftButton, Qt::NoModifier, Center(kTop));
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(PtzOps().empty());
    live::g_bSelectedCameraOffline = false;
}

// A device that answers no imaging settings: the picture sliders and Default are off, so a click
// changes nothing that would seem changed; steering works as before.
TEST_F(PtzPanelWithoutImaging, PictureSettingsAreOffAndSendNothing) {
    Load();
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(panel->Slider(k)->isEnabled()) << k;
        EXPECT_EQ(50, panel->Slider(k)->value()) << k;
    }
    EXPECT_FALSE(panel->Button(kDefault)->isEnabled());
    CColorSliderCtrl* brightness = panel->Slider(0);
    QTest::mouseClick(brightness, Qt::LeftButton, Qt::NoModifier,
                      QPoint(brightness->width() - 4, brightness->height() / 2));
    QTest::mouseClick(panel->Button(kDefault), Qt::LeftButton, Qt::NoModifier, Center(kDefault));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(50, brightness->value());
    EXPECT_EQ(std::string::npos, dev.RawTraffic().find("SetImagingSettings"));
    // The head still moves.
    HoldUntilMoves(kTop, 1);
    QTest::mouseRelease(panel->Button(kTop), Qt::LeftButton, Qt::NoModifier, Center(kTop));
    ExpectEndsWithStop();
    EXPECT_TRUE(prompts.isEmpty());
}

}  // namespace
