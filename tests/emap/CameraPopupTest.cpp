// Camera popups: alarm popups (cascade, auto-close, pin, closed notice) and the alarm border.
#include <QTest>
#include <QToolButton>
#include <memory>

#include "core/messages/Messages.h"
#include "emap/CameraPopupDlg.h"
#include "live/EngineLink.h"
#include "live/VideoWnd.h"
#include "tests/emap/MapTestSupport.h"
#include "tests/fixtures/Wait.h"
#include "users/log/LogWriter.h"

using ztx::fixtures::kDeadlineMs;

namespace {

using emaptest::AddCamera;

// Where closed alarm popups report.
class Receiver : public QObject {
public:
    // lParam of each closed notice, in arrival order; tests compare it with the engine's camera
    // pointer.
    std::vector<LPARAM_T> closed;

protected:
    // Records only UWM_ALARM_POPUP_CLOSED events and ignores every other custom event.
    void customEvent(QEvent* e) override {
        if (UwmMessageOf(e) == UWM_ALARM_POPUP_CLOSED) {
            closed.push_back(static_cast<UwmEvent*>(e)->LParam());
        }
    }
};

class CameraPopup : public emaptest::MapFixture {
protected:
    void SetUp() override {
        MapFixture::SetUp();
        // With 40 ms per countdown second, a five-second countdown ends in about 200 ms.
        CCameraPopupDlg::SetTimings(300, 40);  // alarm border, one countdown second
    }
    void TearDown() override {
        // Closes any alarm popups left open, then a zero wait lets the queued events run before
        // the map fixture tears down.
        CCameraPopupDlg::CloseAlarmPopups();
        QTest::qWait(0);
        MapFixture::TearDown();
    }
    CIpCamera* EngineCamera(const char* name) {
        const int id = AddCamera(name, "1", 0);
        return live::eng::AddIpCamera(id, name, "127.0.0.1", false);
    }
    Receiver receiver_;
};

// Asked for 3 seconds, the popup still starts at 5. Each tick lowers the count in the title, and
// at the end the popup is destroyed, so the QPointer goes null, and the receiver gets one notice
// carrying the camera pointer.
TEST_F(CameraPopup, AutoCloseCountsDownFromAtLeastFiveAndTellsTheReceiver) {
    CIpCamera* cam = EngineCamera("Door");
    ASSERT_NE(cam, nullptr);
    QPointer<CCameraPopupDlg> popup =
        CCameraPopupDlg::OpenAlarmPopup(live::eng::CameraId(cam), 3, &receiver_);
    ASSERT_FALSE(popup.isNull());
    EXPECT_EQ(popup->Countdown(), 5);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Door (5)"));  // whose alarm, and the seconds left
    EXPECT_EQ(popup->VideoWnd()->Camera(), cam);
    std::vector<QString> titles;
    // Connected after the popup opens, so "(5)" is not among the recorded titles.
    QObject::connect(popup.data(), &QWidget::windowTitleChanged,
                     [&](const QString& t) { titles.push_back(t); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, kDeadlineMs));
    EXPECT_EQ(titles, (std::vector<QString>{"Door (4)", "Door (3)", "Door (2)", "Door (1)"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver_.closed.size() == 1; }, kDeadlineMs));
    EXPECT_EQ(receiver_.closed.front(), reinterpret_cast<LPARAM_T>(cam));
    EXPECT_TRUE(CCameraPopupDlg::AlarmPopups().empty());
}

TEST_F(CameraPopup, APinnedPopupStaysAndCountsOnAfterUnpinning) {
    // 100 ms per countdown second, so the popup opened for 7 seconds stays long enough to pin.
    CCameraPopupDlg::SetTimings(300, 100);
    CIpCamera* cam = EngineCamera("Door");
    QPointer<CCameraPopupDlg> popup =
        CCameraPopupDlg::OpenAlarmPopup(live::eng::CameraId(cam), 7, &receiver_);
    ASSERT_FALSE(popup.isNull());
    // The null check ends the wait if the popup closed early; the next assert then fails instead
    // of dereferencing it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.isNull() || popup->Countdown() <= 5; }, kDeadlineMs));
    ASSERT_FALSE(popup.isNull());
    QTest::mouseClick(popup->PinButton(), Qt::LeftButton);
    ASSERT_TRUE(popup->IsPinned());
    const int left = popup->Countdown();
    // Well past the remaining time (nothing to wait for: it must not close): still open, the
    // countdown stands.
    QTest::qWait(100 * (left + 3));
    ASSERT_FALSE(popup.isNull());
    EXPECT_EQ(popup->Countdown(), left);
    QTest::mouseClick(popup->PinButton(), Qt::LeftButton);
    EXPECT_FALSE(popup->IsPinned());
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, kDeadlineMs));
}

// Popups are listed in opening order, each offset by (10, 20) from the one before. An unknown id
// gets nullptr, a repeat alarm returns the existing popup without adding one, and closing a popup
// removes it while the others keep their order.
TEST_F(CameraPopup, AlarmPopupsCascadeOnePerCameraAndAnUnknownCameraGetsNone) {
    std::vector<CCameraPopupDlg*> opened;
    for (const char* name : {"A", "B", "C"}) {
        CIpCamera* cam = EngineCamera(name);
        opened.push_back(CCameraPopupDlg::OpenAlarmPopup(live::eng::CameraId(cam), 30, &receiver_));
        ASSERT_NE(opened.back(), nullptr);
    }
    EXPECT_EQ(CCameraPopupDlg::AlarmPopups(), opened);
    EXPECT_EQ(opened[1]->pos() - opened[0]->pos(), QPoint(10, 20));
    EXPECT_EQ(opened[2]->pos() - opened[1]->pos(), QPoint(10, 20));
    EXPECT_EQ(CCameraPopupDlg::OpenAlarmPopup(9999, 30, &receiver_), nullptr);
    // A second alarm of a camera whose popup shows (queued before the popup took its pictures)
    // gets that popup.
    EXPECT_EQ(CCameraPopupDlg::OpenAlarmPopup(opened[1]->CameraId(), 30, &receiver_), opened[1]);
    EXPECT_EQ(CCameraPopupDlg::AlarmPopups().size(), 3u);
    opened[1]->close();
    EXPECT_EQ(CCameraPopupDlg::AlarmPopups(), (std::vector<CCameraPopupDlg*>{opened[0], opened[2]}));
}

TEST_F(CameraPopup, MotionWithinTheAlarmTimeWritesOneAlarmRow) {
    // A 1500 ms border; 1000 ms per second keeps the 30-second popup open throughout.
    CCameraPopupDlg::SetTimings(1500, 1000);
    CIpCamera* cam = EngineCamera("Door");
    const int id = live::eng::CameraId(cam);
    const int before = CountLogs(kLogTypeAlarm);
    // The motion that opens an alarm popup is its first alarm.
    QPointer<CCameraPopupDlg> popup = CCameraPopupDlg::OpenAlarmPopup(id, 30, &receiver_);
    ASSERT_FALSE(popup.isNull());
    EXPECT_TRUE(popup->IsAlarming());
    EXPECT_EQ(CountLogs(kLogTypeAlarm), before + 1);
    for (int i = 0; i < 3; ++i) {
        // What the video window posts while the camera reports motion.
        PostUwm(popup->VideoWnd()->parent(), UWM_CELL_ALARM, reinterpret_cast<WPARAM_T>(cam), id);
        // A zero wait delivers each posted alarm before the next is posted.
        QTest::qWait(0);
    }
    EXPECT_TRUE(popup->IsAlarming());
    // Motion inside the border time writes no further alarm row.
    EXPECT_EQ(CountLogs(kLogTypeAlarm), before + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->IsAlarming(); }, kDeadlineMs));
    // Once the border has ended, this alarm goes to the popup itself, raises the border again and
    // writes the second row.
    PostUwm(popup.data(), UWM_CELL_ALARM, reinterpret_cast<WPARAM_T>(cam), id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->IsAlarming(); }, kDeadlineMs));
    EXPECT_EQ(CountLogs(kLogTypeAlarm), before + 2);
}

}  // namespace
