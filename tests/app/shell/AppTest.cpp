#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ShellFixture.h"
#include "app/shell/BrenvikApp.h"

namespace {
struct App : ::testing::Test, ShellFixture {
    void SetUp() override {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("ZTX_HOME", home.path().toUtf8());
    }
    QTemporaryDir runtime;
    QTemporaryDir home;
};
}  // namespace

TEST_F(App, RegistryFlagsAreReadAndWrittenBackAsOne) {
    services->dwords["HidePlayToolbar"] = 5;
    CBrenvikApp app({"prog"});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(g_bHideCellTitleBars.load(), 1);
    EXPECT_EQ(g_bHidePtzPanel.load(), 0);
    EXPECT_NE(app.GetMainFrame(), nullptr);
    EXPECT_EQ(app.GetMainFrame()->windowTitle(), "Ostrilane ZTX Fenn");
    app.ExitInstance();
    EXPECT_EQ(services->dwords["HidePlayToolbar"], 1u);
    EXPECT_EQ(services->dwords["HidePTZTool"], 0u);
}

TEST_F(App, ShutdownLeavesTheFlagsAlone) {
    services->dwords["HidePTZTool"] = 1;
    CBrenvikApp app({"prog", "/shutdown"});
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
    EXPECT_EQ(services->dwords["HidePTZTool"], 1u);
    EXPECT_FALSE(QFile::exists(runtime.filePath("Ostrilane_UNIQUEAPP.lock")));
}

TEST_F(App, SearchToolStartsOnlyTheProgramBesideUs) {
    EXPECT_FALSE(CMainFrame::StartSearchTool());  // none there
    const QString tool = home.filePath("Scoutlet");
    const QString mark = home.filePath("started");
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(mark).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(CMainFrame::StartSearchTool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(mark).size() > 0; }, 5000));
    QFile m(mark);
    m.open(QIODevice::ReadOnly);
    EXPECT_EQ(m.readAll().trimmed(), "0");  // no arguments
}
