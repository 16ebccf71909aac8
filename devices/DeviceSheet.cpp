/*
 * Builds the modal device sheet and routes its Apply to the pages. RunAddSheet shows all four
 * kinds of page, and RunEditSheet shows the single page matching the camera's stored type. Each
 * sets the globals before Run, because Run calls every page's OnInitDialog before the sheet is
 * shown.
 */
#include "devices/DeviceSheet.h"

#include <cstring>
#include <vector>

#include "core/controls/Prompt.h"
#include "core/controls/TreePropSheet.h"
#include "core/db/Db.h"
#include "core/messages/Messages.h"
#include "devices/DeviceGlobals.h"
#include "devices/DeviceStore.h"
#include "devices/IpCameraPages.h"
#include "devices/StreamPages.h"

namespace devices {
namespace {

// Every page is initialised before exec, not when it is first shown. Apply goes to the active page
// only; an active index outside the list accepts without a page check.
void Run(CTreePropSheet& sheet, const std::vector<CDevicePage*>& pages) {
    sheet.setObjectName(QString::fromLatin1(kSheetName));
    for (CDevicePage* p : pages) {
        p->OnInitDialog();
    }
    // Only the page on show acts.
    sheet.SetApplyHandler([&sheet, &pages]() {
        const int active = sheet.GetActiveIndex();
        return active >= 0 && active < int(pages.size()) ? pages[size_t(active)]->OnApply() : true;
    });
    sheet.exec();
}

}  // namespace

void RunAddSheet(QWidget* parent) {
    // Must be set before Run, which makes the pages read it.
    g_bAddDevice = 1;
    CTreePropSheet sheet(PromptText(900050, "Device Information"), parent);
    std::vector<CDevicePage*> pages = {new COvPage, new COnvifPage, new CRTSPPage, new CP2PPage};
    const char* titles[] = {"Ostrilane", "ONVIF", "RTSP", "P2P"};
    for (size_t i = 0; i < pages.size(); ++i) {
        sheet.AddPage(pages[i], QString::fromLatin1(titles[i]));
    }
    sheet.SetActivePage(0);
    Run(sheet, pages);
}

void RunEditSheet(QWidget* parent, int cameraId, bool noApply) {
    g_bAddDevice = 0;
    g_nEditCameraId = cameraId;
    CameraRecord row{};
    DbGetCameraById(cameraId, &row);
    CDevicePage* page = nullptr;
    const char* title = "Ostrilane";
    // Type "0" is ONVIF, "1" RTSP and "3" P2P. Anything else, including the maker's "2" or an
    // empty type from an unreadable row, gets the maker page.
    if (std::strcmp(row.type, "0") == 0) {
        page = new COnvifPage;
        title = "ONVIF";
    } else if (std::strcmp(row.type, "1") == 0) {
        page = new CRTSPPage;
        title = "RTSP";
    } else if (std::strcmp(row.type, "3") == 0) {
        page = new CP2PPage;
        title = "P2P";
    } else {
        page = new COvPage;
    }
    {
        // The sheet lives in its own block, so it is closed and destroyed before the modified
        // message is posted.
        CTreePropSheet sheet(PromptText(900050, "Device Information"), parent);
        sheet.AddPage(page, QString::fromLatin1(title));
        sheet.SetApplyVisible(!noApply);
        Run(sheet, {page});
    }
    PostUwm(DeviceMessageTarget(), UWM_DEVICE_MODIFIED, 1, cameraId);
}

}  // namespace devices
