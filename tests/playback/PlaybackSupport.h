// Shared set-up of the Playback page tests: the camera row, the recording root and prompt hook,
// the page shown at its test size with the clicks the tests make on it, and recordings made by the
// engine from the loopback RTSP server. Runs on the test's GUI thread.
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Viewcore.h"
#include "core/controls/ImageButton.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/db/ParamKeys.h"
#include "core/services/Globals.h"
#include "fixtures/RtspServer.h"
#include "live/LiveGlobals.h"
#include "playback/PlayDlg.h"
#include "playback/PlayToolBar.h"
#include "playback/PlayWindowDlg.h"
#include "playback/PlaybackTree.h"
#include "playback/TimelineGeometry.h"
#include "playback/TimelineListCtrl.h"
#include "tests/fixtures/AviFrames.h"
#include "tests/fixtures/OpenDeadline.h"
#include "tests/fixtures/TestCameras.h"
#include "tests/fixtures/Wait.h"

namespace ztx::test {

inline int AddPlaybackCamera(const char* name) {
    return AddTestCamera({.name = name, .streammode = "", .profiles = false});
}

// What a test does to a Playback page: its own or the main window's.
// A click on the item's text: ticks it and everything under it.
inline void ClickText(CPlayDlg* page, QTreeWidgetItem* item) {
    auto* tree = static_cast<CPlaybackTree*>(page->DeviceTree());
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 10, r.center().y()));
}
// A click on a button of the playback toolbar.
inline void Press(CPlayDlg* page, int command) {
    QToolButton* b = page->PlayWindow()->ToolBar()->Button(command);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}
// A click at the left end of the bar that the time line draws for a file of a row.
inline void ClickBar(CPlayDlg* page, int row, size_t file) {
    CTimelineListCtrl* list = page->Timeline();
    ASSERT_LT(file, list->RowFiles(row).size());
    const RecordFileEntry& f = list->RowFiles(row)[file];
    const auto bar = DrawnBar(SecondsOfTime(std::atoi(f.start.c_str())), f.duration, list->Step(),
                              list->WindowEnd(), list->Column1Width());
    ASSERT_TRUE(bar.has_value());
    QTest::mouseClick(list, Qt::LeftButton, {},
                      QPoint(list->Column0Width() + bar->first, list->AxisRect(row).center().y()));
}

// The page under test and what a test does to it.
class PlayPageDriver {
public:
    // The administrator is logged in, recordings live under root, prompts are noted, not shown.
    void UseRoot(const std::string& root) {
        g_bD3DOutput = 0;
        g_bAdministrator = 1;
        DbSetParamString(kParamRecordDir, root.c_str());
        live::SetRecordDrive(QString::fromStdString(root));
        SetPromptHook([this](const QString& text, bool) {
            prompts_ << text;
            return 1;
        });
    }
    void EndPage() {
        page_.reset();
        SetPromptHook(nullptr);
        g_bAdministrator = 0;
    }
    void StartPage() {
        page_ = std::make_unique<CPlayDlg>();
        page_->resize(1100, 760);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    }
    void ClickText(QTreeWidgetItem* item) { ztx::test::ClickText(page_.get(), item); }
    void Press(int command) { ztx::test::Press(page_.get(), command); }
    void ClickBar(int row, size_t file) { ztx::test::ClickBar(page_.get(), row, file); }
    CVideoWnd* Video() { return page_->PlayWindow()->Video(); }

    QStringList prompts_;
    std::unique_ptr<CPlayDlg> page_;
};

// Manual recordings made by the engine from a mount of the server: `count` files of at least
// `frames` video frames each (seven seconds of a source that keeps 25 a second), in name order.
inline std::vector<std::filesystem::path> RecordWithEngine(const ztx::fixtures::RtspServer& server,
                                                           const std::string& root, int id, const char* name,
                                                           const char* mount, int count = 2,
                                                           int frames = 175) {
    namespace fs = std::filesystem;
    const ztx::fixtures::LongOpenDeadline longOpen;
    CIpCameraManager* manager = CIpCameraManager::GetInstance();
    CIpCamera* cam = manager->AddIpCamera(id, name, "127.0.0.1", false);
    EXPECT_NE(cam, nullptr);
    cam->SetSaveDir(root);
    EXPECT_EQ(cam->OpenMainStreamVideo(server.Url(mount, true), true), 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(cam->StartSaveAvi(kRecordManual), 0);  // a second start splits the file
        // The file is made at its first picture; the writer puts what it has on disk once a second.
        std::string path;
        EXPECT_TRUE(ztx::fixtures::WaitFor([&] {
            path = cam->GetAviRecordPath();
            return ztx::fixtures::AviVideoFrames(path) >= frames;
        })) << path
            << ": " << ztx::fixtures::AviVideoFrames(path) << " frames";
    }
    cam->StopSaveAvi(kRecordManual);
    manager->DelAllCamera();
    CIpCameraManager::DeleteInstance();
    std::vector<fs::path> files;
    const fs::path day = fs::path(root) / "ZTX" / (std::string(name) + "+" + std::to_string(id)) /
                         "OV_Record" / QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    for (const auto& e : fs::directory_iterator(day)) {
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace ztx::test
