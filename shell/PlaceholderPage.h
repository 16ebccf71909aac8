#pragma once

#include "shell/Pages.h"

// An empty page that stands in a tab until its page is built.
class CPlaceholderPage : public CLivePageBase {
    Q_OBJECT
public:
    explicit CPlaceholderPage(QWidget* parent = nullptr);
    // What the page saw, for tests.
    int m_nLastKind = -1;
    int m_nLastId = -1;
    int m_nGroupCalls = 0;
    int m_nRebuilds = 0;
    int m_nFullScreenCalls = 0;
    int m_nViewNum = 0;
    void UpdateCameraItem(int kind, int cameraId) override;
    void AddGroupItem(int groupId) override;
    void DeleteGroupItem(int groupId) override;
    void RenameGroupItem(int groupId) override;
    void RebuildGrid() override { ++m_nRebuilds; }
    void EnterFullScreen() override { ++m_nFullScreenCalls; }
    void LeaveFullScreen() override { ++m_nFullScreenCalls; }
    void SetLayout(int viewNum, int) override { m_nViewNum = viewNum; }
};
