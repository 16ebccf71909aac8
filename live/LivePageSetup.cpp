/*
 * Hands the shell and the Live page the callbacks they need. The layout chooser stores the chosen
 * cell count and mode in the main frame and relays the layout to its view. The factory for page 0
 * wires the page's camera-changed and space-warning signals before InitPage. The rights check,
 * schedule push and alarm sound lookup are given to the page classes.
 */
#include "live/LivePageSetup.h"

#include "core/db/Db.h"
#include "core/schedule/ScheduleModel.h"
#include "live/LiveCellDlg.h"
#include "live/LiveDlg.h"
#include "live/LiveGlobals.h"
#include "live/SchedulePushInUse.h"
#include "live/ViewSplitDlg.h"
#include "shell/BrenvikView.h"
#include "shell/MainFrame.h"
#include "shell/SubToolBarDlg.h"
#include "users/rights/UserRights.h"

void RegisterLiveLayoutChooser() {
    CMainFrame::RegisterLayoutChooser([](QWidget* parent, const QPoint& topLeft) {
        auto* frame = qobject_cast<CMainFrame*>(parent);
        // frame is null when parent is not a CMainFrame, and the choice is then dropped.
        auto* chooser = new CViewSplitDlg(parent, [frame](int count, int mode) {
            if (frame != nullptr) {
                frame->m_nViewMode = mode;
                frame->m_nViewNum = count;
                frame->GetView()->ChangeLiveLayout(count, mode);
            }
        });
        chooser->move(topLeft);
        chooser->show();
    });
}

void RegisterLivePage() {
    RegisterLiveLayoutChooser();
    CBrenvikView::SetPageFactory(0, [](QWidget* parent) {
        auto* page = new CLiveDlg(parent);
        QObject::connect(page, &CLiveDlg::CameraModified, page, [page](int id) {
            // The change goes to the first ancestor widget of the view class; only a page with no
            // such ancestor updates its own camera item.
            for (QWidget* w = page->parentWidget(); w != nullptr; w = w->parentWidget()) {
                if (auto* view = qobject_cast<CBrenvikView*>(w)) {
                    view->OnCameraModified(id);
                    return;
                }
            }
            page->UpdateCameraItem(2, id);
        });
        QObject::connect(page, &CLiveDlg::SpaceWarning, page, [page](const QString& text, bool low) {
            auto* frame = qobject_cast<CMainFrame*>(page->window());
            // With no main frame or no dialog bar, the warning is not shown.
            if (CSubToolBarDlg* bar = frame != nullptr ? frame->GetDialogBar() : nullptr) {
                bar->SetWarningText(text);
                bar->ShowSpaceWarning(low ? 0x800 : 0x700);
            }
        });
        page->InitPage();
        return page;
    });
    // Rights pass only when CheckUserRights returns exactly 1.
    CLiveDlg::SetRightsCheck([](QWidget* parent) { return CheckUserRights(parent) == 1; });
    CLiveDlg::SetSchedulePush([](int cameraId, bool record, bool alarm) {
        // The flags become 1 or 0, and the record schedule is pushed before the alarm schedule.
        live::PushRecordSchedule(cameraId, record ? 1 : 0);
        live::PushAlarmSchedule(cameraId, alarm ? 1 : 0);
    });
    CLiveCellDlg::SetAlarmSoundSource([](int cameraId, bool* enable, int* soundType) {
        AlarmRecord alarm{};
        alarm.cameraid = cameraId;
        // A nonzero result means no alarm row was read; false then leaves enable and soundType
        // untouched.
        if (DbGetAlarmByCameraId(&alarm) != 0) {
            return false;
        }
        *enable = alarm.enableaudio != 0;
        *soundType = alarm.soundtype;
        return true;
    });
}
