// Picture import through the Edit Map dialog and loading the map from its kept copy.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <filesystem>

#include "core/db/DbConnection.h"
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
    // Runs the dialog as a user would: browse (the chooser answers), then OK; whether it closed
    // with OK.
    bool RunDialog(const QString& picture, const char* name) {
        CEditMapDlg::SetFileChooser([picture](QWidget*) { return picture; });
        CEditMapDlg dlg;
        dlg.NameEdit()->setText(QString::fromUtf8(name));
        QTest::mouseClick(dlg.BrowseButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.PathEdit()->text(), picture);
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        CEditMapDlg::SetFileChooser({});
        return dlg.result() == QDialog::Accepted;
    }
    void Import(const QString& picture, const char* name) { EXPECT_TRUE(RunDialog(picture, name)); }
    static MapRecord Row() {
        MapRecord row{};
        DbGetMap(&row);
        return row;
    }
    // The files of the program's Image folder.
    static QStringList ImageFiles() {
        return QDir(emap::MapImageFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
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
}

TEST_F(MapPicture, ADamagedPictureIsRefusedAndTheMapKept) {
    const std::string png = emaptest::MakePicture(640, 480, "png", "rgb24");
    const std::string bmp = emaptest::MakePicture(320, 240, "bmp", "bgr24");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(bmp.empty());
    const QString plan = PrivateCopy(png, QStringLiteral("Plan.png"));
    Import(plan, "Plant");
    const MapRecord before = Row();
    ASSERT_GT(before.id, 0);
    const QStringList copies = ImageFiles();
    ASSERT_EQ(copies, QStringList{"Plan.bmp"});
    const qint64 copySize = QFileInfo(QString::fromUtf8(before.bkpath)).size();

    // Damaged files under every picture name: no picture, cut short, empty.
    const QString dir = QString::fromStdString(ztx::fixtures::MakeTempDir("emap"));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    auto head = [](const std::string& path, double part) {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.read(qint64(f.size() * part));
    };
    const QString damaged[] = {
        write(QStringLiteral("junk.png"), "not a picture"),
        write(QStringLiteral("Plan.png"), head(png, 0.3)),  // same name as the map's copy
        write(QStringLiteral("cut.bmp"), head(bmp, 0.02)),
        write(QStringLiteral("empty.gif"), QByteArray()),
        write(QStringLiteral("text.jpg"), "\xFF\xD8 no more"),
    };
    for (const QString& picture : damaged) {
        SCOPED_TRACE(picture.toStdString());
        prompts_.clear();
        EXPECT_FALSE(RunDialog(picture, "Other"));
        EXPECT_EQ(prompts_,
                  (std::vector<std::string>{"Are you sure to modify the map?",
                                            ("The picture cannot be read:\n" + picture).toStdString()}));
        const MapRecord after = Row();
        EXPECT_STREQ(after.name, before.name);
        EXPECT_STREQ(after.path, before.path);
        EXPECT_STREQ(after.bkpath, before.bkpath);
        EXPECT_EQ(ImageFiles(), copies);
        EXPECT_EQ(QFileInfo(QString::fromUtf8(before.bkpath)).size(), copySize);
    }
    // The map still shows its picture, also from the copy alone.
    ASSERT_TRUE(QFile::remove(plan));
    CMapPanelDlg panel;
    EXPECT_TRUE(panel.Canvas()->HasImage());
    EXPECT_EQ(panel.Canvas()->Image().size(), QSize(640, 480));
}

TEST_F(MapPicture, AMapThatCannotBeStoredOrCopiedIsRefusedAndTheOldOneKept) {
    const std::string png = emaptest::MakePicture(640, 480, "png", "rgb24");
    ASSERT_FALSE(png.empty());
    Import(PrivateCopy(png, QStringLiteral("Plan.png")), "Plant");
    const MapRecord before = Row();

    // The database refuses the change (a full disk, a locked file): nothing changes, nothing is
    // left in the Image folder.
    ASSERT_EQ(DbWrite("CREATE TRIGGER refuse BEFORE UPDATE ON map BEGIN SELECT RAISE(FAIL, 'refused'); END"),
              0);
    const QString floor = PrivateCopy(png, QStringLiteral("Floor.png"));
    prompts_.clear();
    EXPECT_FALSE(RunDialog(floor, "Floor"));
    EXPECT_EQ(prompts_.back(), "The map could not be stored.");
    EXPECT_STREQ(Row().bkpath, before.bkpath);
    EXPECT_STREQ(Row().name, before.name);
    EXPECT_EQ(ImageFiles(), QStringList{"Plan.bmp"});
    // The same name as the copy in use: the copy stays as it was.
    const qint64 size = QFileInfo(QString::fromUtf8(before.bkpath)).size();
    const std::string other = emaptest::MakePicture(300, 200, "png", "rgb24");
    EXPECT_FALSE(RunDialog(PrivateCopy(other, QStringLiteral("Plan.png")), "Plan again"));
    EXPECT_EQ(ImageFiles(), QStringList{"Plan.bmp"});
    EXPECT_EQ(QFileInfo(QString::fromUtf8(before.bkpath)).size(), size);
    ASSERT_EQ(DbWrite("DROP TRIGGER refuse"), 0);

    // The Image folder cannot be made: said, and no map row is made.
    ASSERT_EQ(DbDeleteMap(before.id), 0);
    ASSERT_TRUE(QDir(emap::MapImageFolder()).removeRecursively());
    {
        QFile blocker(emap::MapImageFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    prompts_.clear();
    EXPECT_FALSE(RunDialog(floor, "Floor"));
    EXPECT_EQ(prompts_,
              std::vector<std::string>{
                  ("The picture could not be copied into the program folder:\n" + emap::MapImageFolder())
                      .toStdString()});
    MapRecord none{};
    EXPECT_EQ(DbGetMap(&none), 1);
    QFile::remove(emap::MapImageFolder());
}

TEST_F(MapPicture, AReplacedCopyIsRemovedAndTheUsersFilesNeverAre) {
    const std::string png = emaptest::MakePicture(640, 480, "png", "rgb24");
    const std::string bmp = emaptest::MakePicture(320, 240, "bmp", "bgr24");
    const QString plan = PrivateCopy(png, QStringLiteral("Plan.png"));
    const QString floor = PrivateCopy(bmp, QStringLiteral("Floor.bmp"));
    // Five imports, the same picture again among them: one copy stays, the one in use.
    for (const QString& picture : {plan, plan, floor, plan, floor}) {
        SCOPED_TRACE(picture.toStdString());
        Import(picture, "Plant");
        const MapRecord row = Row();
        EXPECT_EQ(QString::fromUtf8(row.path), picture);
        EXPECT_EQ(ImageFiles(), QStringList{QFileInfo(QString::fromUtf8(row.bkpath)).fileName()});
        CMapPanelDlg panel;
        EXPECT_TRUE(panel.Canvas()->HasImage());
    }
    EXPECT_TRUE(QFileInfo::exists(plan));
    EXPECT_TRUE(QFileInfo::exists(floor));

    // The user's own picture kept in the Image folder is the map itself: replacing the map leaves it.
    const QString own = emap::MapImageFolder() + QStringLiteral("/Own.bmp");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(bmp), own));
    Import(own, "Own");
    EXPECT_STREQ(Row().bkpath, own.toUtf8().constData());
    EXPECT_EQ(ImageFiles(), QStringList{"Own.bmp"});
    Import(plan, "Plant");
    EXPECT_EQ(ImageFiles(), (QStringList{"Own.bmp", "Plan.bmp"}));

    // The map's file is gone and only its name changes: the kept copy goes on showing it.
    ASSERT_TRUE(QFile::remove(plan));
    CEditMapDlg dlg;
    EXPECT_EQ(dlg.PathEdit()->text(), plan);
    dlg.NameEdit()->setText(QStringLiteral("Renamed"));
    prompts_.clear();
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_STREQ(Row().name, "Renamed");
    EXPECT_EQ(QFileInfo(QString::fromUtf8(Row().bkpath)).fileName(), "Plan.bmp");
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(Row().bkpath)));
}

}  // namespace
