/*
 * Tests the language layer against language files that each test writes into the Lang folder of a
 * temporary program directory. It covers prompt lookup with its English fallback, reading UTF-16
 * and UTF-8 files, saving the chosen language's id to Language.ini and loading it again, Qt's own
 * texts, the language menu, and translating windows and menus by their ids. The selection is
 * process-wide state, so each test starts from none and TearDown returns to none. A last test
 * reads the shipped English and German files from the source tree.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringEncoder>
#include <filesystem>

#include "core/lang/IniFile.h"
#include "core/lang/Language.h"
#include "tests/support/TempProgramDir.h"

namespace {

// One QApplication for the whole process, built on first call; argc and argv are static because
// QApplication keeps using them for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "lang_test";
    static char* argv[] = {name, nullptr};
    // Without a display the tests use Qt's offscreen platform, but a platform already set in the
    // environment wins; this must happen before the QApplication below is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // Every language file and Language.ini of a test lives in this folder.
        std::filesystem::create_directories(home.Path() + "/Lang");
    }
    // Selecting an empty name leaves no language selected, so the next test sees the built-in
    // English texts.
    void TearDown() override { SelectLanguage(QString()); }

    QString LangPath(const QString& name) const {
        return QString::fromStdString(home.Path()) + "/Lang/" + name;
    }
    // Encodes text with enc, optionally with a byte-order mark, and writes it as the named file in
    // the Lang folder; a failed open ends the test.
    void Write(const QString& name, const QString& text,
               QStringConverter::Encoding enc = QStringConverter::Utf8, bool bom = false) {
        QFile f(LangPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QStringEncoder encoder(enc, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        f.write(encoder(text));
    }
    // The id under Main/Language in Language.ini, which is where a selection is saved and where
    // LoadSavedLanguage reads it.
    QString SavedId() const {
        CIniFile ini;
        ini.Load(LangPath("Language.ini"));
        return ini.Value("Main", "Language");
    }
    TempProgramDir home{false};
};

TEST_F(LanguageTest, NoLanguageSelectedGivesTheEnglishDefaults) {
    EXPECT_EQ(GetPromptText(500008, "The device is disabled."), "The device is disabled.");
    wchar_t buf[8];
    // The wide-character form fills a caller buffer: with 8 wchar_t it keeps 7 characters plus the
    // terminator, so "The device is disabled." becomes "The dev".
    GetPromptText(L"500008", buf, 8, L"The device is disabled.");
    EXPECT_STREQ(buf, L"The dev");
}

TEST_F(LanguageTest, FilesInUtf8AndUtf16AreReadAndSelectionIsSaved) {
    // a.lng is UTF-16LE with a byte-order mark, and b.lng is UTF-8 with the mark written as
    // literal bytes at the start of its text.
    Write("a.lng",
          "[LANGUAGE]\nLanguage=Deutsch\nLangID=1031\n[PROMPT]\n500008=Das Ger\u00e4t ist deaktiviert.\n",
          QStringConverter::Utf16LE, true);
    Write("b.lng", "\xEF\xBB\xBF[LANGUAGE]\nLanguage=English\nLangID=1033\n[PROMPT]\n500008=\n");
    // The file's display name is Deutsch, so this also checks that a lowercase name finds it.
    ASSERT_TRUE(SelectLanguage("deutsch"));
    // The saved id is the LangID the selected file declares.
    EXPECT_EQ(SavedId(), "1031");
    EXPECT_EQ(GetPromptText(500008, "x"), QString("Das Ger\u00e4t ist deaktiviert."));
    ASSERT_TRUE(SelectLanguage("English"));
    EXPECT_EQ(GetPromptText(500008, "default"), "default");  // empty text: the default stays

    // With no language selected and the saved id set to a.lng's LangID, loading the saved language
    // selects a.lng by that id.
    SelectLanguage(QString());
    CIniFile ini;
    ini.SetValue("Main", "Language", "1031");
    ini.Save(LangPath("Language.ini"));
    LoadSavedLanguage();
    EXPECT_TRUE(CurrentLanguageFile().endsWith("a.lng"));
}

// Qt's own texts (here its file dialog's) follow each selection: a country's variant takes its
// language's, and English or a language Qt has no texts for takes Qt's English again.
TEST_F(LanguageTest, QtTextsFollowTheSelectedLanguage) {
    // Each step gives a file's display name, its LangID and the text Qt's file dialog should show
    // after selecting it; going back to Deutsch and then English checks that each selection
    // replaces Qt's texts from the one before.
    const struct {
        const char* name;
        int langId;
        const char* lookIn;
    } steps[] = {{"Deutsch", 1031, "Suchen in:"},       {"English", 1033, "Look in:"},
                 {"Schweizerdeutsch", 2055, "Suchen in:"}, {"Klingonisch", 1, "Look in:"},
                 {"Deutsch", 1031, "Suchen in:"},       {"English", 1033, "Look in:"}};
    for (const auto& s : steps)
        Write(QString::fromUtf8(s.name) + ".lng",
              QString("[LANGUAGE]\nLanguage=%1\nLangID=%2\n").arg(s.name).arg(s.langId));
    for (const auto& s : steps) {
        ASSERT_TRUE(SelectLanguage(QString::fromUtf8(s.name)));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(s.lookIn))
            << s.name;
    }
}

TEST_F(LanguageTest, MenuListsFilesSkipsNamelessOnesAndDisablesAfterEleven) {
    // Besides 00.lng this writes twelve named files, L1 to L12, and 13.lng, which repeats the name
    // L1.
    Write("00.lng", "[LANGUAGE]\nLangID=1\n");  // no display name: no item, but an id is used
    for (int i = 1; i <= 12; ++i) {
        // The two-digit names make name order match number order, which the index checks below
        // rely on.
        Write(QString("%1.lng").arg(i, 2, 10, QChar('0')),
              QString("[LANGUAGE]\nLanguage=L%1\nLangID=%2\n").arg(i).arg(2000 + i));
    }
    Write("13.lng", "[LANGUAGE]\nLanguage=L1\nLangID=3000\n");  // duplicate name: the first file wins
    CIniFile ini;
    ini.SetValue("Main", "Language", "2003");
    ini.Save(LangPath("Language.ini"));

    QMenu menu;
    // The named files and the one with the repeated name give 13 items, and the return value is
    // that count; command ids count up from 100 in file order.
    EXPECT_EQ(BuildLanguageMenu(&menu), 13);
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items.front()->property("cmdId").toInt(), 100);
    EXPECT_EQ(items.at(2)->text(), "L3");
    // L3 is checked because its LangID is the saved 2003; building the menu leaves Language.ini
    // unchanged.
    EXPECT_TRUE(items.at(2)->isChecked());
    EXPECT_TRUE(items.at(9)->isEnabled());    // id 109
    EXPECT_FALSE(items.at(10)->isEnabled());  // id 110
    EXPECT_EQ(SavedId(), "2003");

    // Two files are named L1; selecting that name picks 01.lng and saves its id 2001.
    ASSERT_TRUE(SelectLanguage("L1"));
    EXPECT_TRUE(CurrentLanguageFile().endsWith("01.lng"));
    EXPECT_EQ(SavedId(), "2001");
}

// Key 0 of a window section is its title, and other keys match a control's ctrlId; in the menu
// section, |n keys name submenus by position and plain keys match a command's cmdId.
TEST_F(LanguageTest, WindowsAndMenusAreTranslatedByTheirIds) {
    Write("de.lng",
          "[LANGUAGE]\nLanguage=Deutsch\nLangID=1031\n"
          "[DEVICEDLG]\n0=Ger\u00e4te\n1001=Hinzuf\u00fcgen\n"
          "[MENU]\n|1=Ansicht\n|1|3=Raster\n32771=Vollbild\n40001=Beenden\n");
    ASSERT_TRUE(SelectLanguage("Deutsch"));

    QDialog dlg;
    dlg.setWindowTitle("Devices");
    auto* add = new QPushButton("Add", &dlg);
    add->setProperty("ctrlId", 1001u);
    auto* keep = new QLabel("Keep", &dlg);
    keep->setProperty("ctrlId", 1002u);
    TranslateWindow(&dlg, "DEVICEDLG");
    EXPECT_EQ(dlg.windowTitle(), QString("Ger\u00e4te"));
    EXPECT_EQ(add->text(), QString("Hinzuf\u00fcgen"));
    // Id 1002 has no entry in the section, so the label keeps its text.
    EXPECT_EQ(keep->text(), "Keep");

    QMenuBar bar;
    QMenu* file = bar.addMenu("File");
    file->addAction("Exit")->setProperty("cmdId", 40001u);
    QMenu* view = bar.addMenu("View");
    view->addAction("Live");
    view->addSeparator();
    view->addAction("Other");
    QMenu* grid = view->addMenu("Grid");
    grid->addAction("Full Screen")->setProperty("cmdId", 32771u);
    // |1 is View, the second top-level menu, and |1|3 is Grid, because separators count: Live is
    // 0, the separator 1, Other 2, Grid 3; File has no |0 key and keeps its title.
    TranslateMenu(&bar, "MENU");
    EXPECT_EQ(file->title(), "File");
    EXPECT_EQ(file->actions().front()->text(), "Beenden");
    EXPECT_EQ(view->title(), "Ansicht");
    EXPECT_EQ(grid->title(), "Raster");
    EXPECT_EQ(grid->actions().front()->text(), "Vollbild");
}

}  // namespace

namespace {

// Reads the language files shipped in the source tree and checks a sample of keys that both must
// carry.
TEST(ShippedLanguageTest, EnglishAndGermanCarryTheSameTexts) {
    const QString dir = QStringLiteral(ZTX_SOURCE_DIR) + "/resources/Lang/";
    CIniFile en;
    CIniFile de;
    ASSERT_TRUE(en.Load(dir + "English.lng"));
    ASSERT_TRUE(de.Load(dir + "Deutsch.lng"));
    EXPECT_EQ(en.Value("LANGUAGE", "LangID"), "1033");
    EXPECT_EQ(de.Value("LANGUAGE", "Language"), "Deutsch");
    EXPECT_EQ(en.Value("PROMPT", "500008"), "The device is disabled.");
    EXPECT_EQ(en.Value("PROMPT", "900065"), " space is less than ");  // quoted: blanks kept
    for (int key : {0, 100001, 400004, 600002, 700004, 900143, 910010, 920007, 930004, 940102}) {
        // Keys are six digits with leading zeros, so 0 is looked up as 000000 and 100001 as
        // itself.
        const QString k = QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0'));
        EXPECT_FALSE(en.Value("PROMPT", k).isEmpty()) << key;
        EXPECT_FALSE(de.Value("PROMPT", k).isEmpty()) << key;
    }
}

}  // namespace
