// Picture import through the Edit Map dialog and loading the map from its kept copy.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <filesystem>

#include "emap/EditMapDlg.h"
#include "emap/MapPanelDlg.h"
#include "emap/MapPicture.h"
#include "emap/MapWnd.h"
#include "fixtures/MediaClips.h"
#include "tests/emap/MapPictures.h"
#include "tests/emap/MapTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using emaptest::MapFixture;

class MapPicture : public MapFixture {
protected:
    // A private copy of a cached picture, so the test may delete it. The folder name holds a
    // backslash: Linux allows it, and the stored path must keep it as it is.
    QString PrivateCopy(const std::string& cached, const QString& name) {
        const QString dir =
            QString::fromStdString(ztx::fixtures::MakeTempDir("emap")) + QStringLiteral("/plans\\a");
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(QString::fromStdString(cached), path));
        return path;
    }
    // Runs the dialog as a user would: browse (the chooser answers), then OK.
    void Import(const QString& picture, const char* name) {
        CEditMapDlg::SetFileChooser([picture](QWidget*) { return picture; });
        CEditMapDlg dlg;
        dlg.NameEdit()->setText(QString::fromUtf8(name));
        QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
        ASSERT_EQ(dlg.PathEdit()->text(), picture);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        CEditMapDlg::SetFileChooser({});
    }
};

TEST_F(MapPicture, PngAndLargeBmpLoadFromTheirCopyOnceTheOriginalIsGone) {
    struct Case {
        std::string cached;
        const char* name;
        QSize size;
    };
    const Case cases[] = {
        {emaptest::MakePicture(640, 480, "png", "rgb24"), "Plan.png", QSize(640, 480)},
        {emaptest::MakeLargeBmp(), "Floor.BMP", QSize(8000, 6000)},
    };
    bool first = true;
    for (const Case& c : cases) {
        ASSERT_FALSE(c.cached.empty()) << c.name;
        const QString original = PrivateCopy(c.cached, QString::fromUtf8(c.name));
        prompts_.clear();
        Import(original, c.name);
        // With no map yet OK inserts without asking; later it asks before replacing.
        EXPECT_EQ(Prompted("Are you sure to modify the map?"), !first) << c.name;
        first = false;

        MapRecord row{};
        ASSERT_EQ(DbGetMap(&row), 0);
        EXPECT_EQ(QString::fromUtf8(row.path), original);  // as it is, backslash and all
        const QString copy = emap::MapImageFolder() + QLatin1Char('/') +
                             QFileInfo(original).completeBaseName() + QStringLiteral(".bmp");
        EXPECT_EQ(QString::fromUtf8(row.bkpath), copy);
        // Nothing was left beside the user's picture.
        EXPECT_EQ(QDir(QFileInfo(original).path()).entryList(QDir::Files),
                  QStringList{QString::fromUtf8(c.name)});
        QImageReader reader(copy);
        EXPECT_EQ(reader.format(), QByteArray("bmp"));

        ASSERT_TRUE(QFile::remove(original));
        CMapPanelDlg panel;
        panel.resize(800, 600);
        ASSERT_TRUE(panel.Canvas()->HasImage()) << c.name;
        EXPECT_EQ(panel.Canvas()->ImagePath(), copy);
        EXPECT_EQ(panel.Canvas()->Image().size(), c.size);
    }
}

TEST_F(MapPicture, ZoomDrawsTheOnePictureThroughTheTransform) {
    const std::string big = emaptest::MakeLargeBmp();
    ASSERT_FALSE(big.empty());
    CMapWnd canvas;
    canvas.resize(800, 600);
    ASSERT_EQ(canvas.SetMapImage(QString::fromStdString(big)), 1);
    const qint64 key = canvas.Image().cacheKey();
    QImage frame(canvas.size(), QImage::Format_RGB32);
    while (canvas.ZoomIn()) {
        canvas.render(&frame);
    }
    while (canvas.ZoomOut()) {
        canvas.render(&frame);
    }
    // Never reloaded, never rescaled: the same decoded picture at its own size.
    EXPECT_EQ(canvas.Image().cacheKey(), key);
    EXPECT_EQ(canvas.Image().size(), QSize(8000, 6000));
}

TEST_F(MapPicture, RefusedAndUnreadablePictures) {
    // An 11 MB ".jpg" is refused at browse time with the 10M message; the path edit stays empty.
    const QString dir = QString::fromStdString(ztx::fixtures::MakeTempDir("emap"));
    const QString jpg = dir + QStringLiteral("/big.jpg");
    {
        QFile f(jpg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(11 * 1048576));
    }
    CEditMapDlg::SetFileChooser([jpg](QWidget*) { return jpg; });
    CEditMapDlg dlg;
    QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.PathEdit()->text().isEmpty());
    EXPECT_TRUE(Prompted("The map size is more than 10M."));
    CEditMapDlg::SetFileChooser({});

    // A file that is no picture is kept as it is and the canvas stays empty, with a trace.
    const QString junk = dir + QStringLiteral("/junk.png");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    bool ok = false;
    const QString copy = emap::ImportMapPicture(junk, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(QFileInfo::exists(copy));
    CMapWnd canvas;
    EXPECT_EQ(canvas.LoadMapImage(copy), 0);
    EXPECT_FALSE(canvas.HasImage());
    EXPECT_FALSE(canvas.ZoomIn());
}

}  // namespace
