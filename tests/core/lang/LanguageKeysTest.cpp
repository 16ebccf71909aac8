// The keys and sections the program's code asks for, read from its sources, against the shipped
// English and German files: each PROMPT text with its English default in the code, each text
// whose key the code computes (from the code's own functions), and each section the code
// translates a window or menu with (the windows themselves are held against the files in
// LanguageWindowsTest and LanguageFilesTest).
#include <gtest/gtest.h>

#include "core/lang/IniFile.h"
#include "playback/PlayToolBar.h"
#include "core/common/RecordNames.h"
#include "tests/core/lang/LangCheck.h"
#include "tests/support/TestApp.h"
#include "users/log/LogWriter.h"

namespace {

using namespace langcheck;

const QString kLiteral = QStringLiteral(
    R"re((?:(?:QStringLiteral|QString::fromUtf8|QString::fromLatin1)\(\s*)?((?:"(?:[^"\\]|\\.)*"\s*)+))re");

// PromptText(500008, "The device is disabled.") and its wrappers, and the rows of the tables
// the code hands them ({910002, "Index", 60}): a six-digit key next to its English text.
Entries LiteralPromptTexts() {
    const QRegularExpression call(
        R"re(\b(?:PromptText|GetPromptText|LiveText|Text)\s*\(\s*(\d{1,6})\s*,\s*)re" + kLiteral);
    const QRegularExpression row(R"re(\b(\d{6})\s*,\s*)re" + kLiteral);
    Entries out;
    for (const auto& [path, text] : ProgramSources()) {
        for (const QRegularExpression* rx : {&call, &row}) {
            for (auto it = rx->globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                out.push_back({"PROMPT",
                               QStringLiteral("%1").arg(m.captured(1).toInt(), 6, 10, QLatin1Char('0')),
                               Unquote(m.captured(2))});
            }
        }
    }
    return out;
}

// Calls whose key or text the code computes, per file. The texts of each are checked from the
// code's own functions or windows; a new one must be covered the same way before it is added here.
const std::map<QString, int> kComputedCalls = {
    {"app/main.cpp", 1},                  // the PromptText source: a wrapper
    {"core/lang/Language.cpp", 2},        // the overloads: wrappers
    {"shell/DbServices.cpp", 1},          // Services().Text: a wrapper
    {"live/LiveText.cpp", 1},             // LiveText: a wrapper
    {"shell/SubToolBarDlg.cpp", 1},       // table rows, read above
    {"logmanager/LogManagerDlg.cpp", 1},  // table rows, read above
    {"live/ptz/PtzPanelDlg.cpp", 3},      // table rows, read above
    {"playback/PlayDlg.cpp", 1},          // table rows, read above
    {"users/log/LogWriter.cpp", 2},       // LogEventText, LogObjectText: below
    {"playback/PlayWindowDlg.cpp", 1},    // menu in the playback window test
    {"playback/PlayDlg_Search.cpp", 1},   // TypeTextId: below
    {"playback/PlayToolBar.cpp", 2},      // tool-tips: the playback window test; speed texts below
    {"live/toolbar/LiveToolBar.cpp", 1},  // tool-tips: LanguageFiles.LayoutChooserAndLiveToolBarTips
    {"devices/DeviceDlg.cpp", 1},         // tool-tips: the device manager window test
    {"emap/MapPanelDlg.cpp", 2},          // tool-tips: the map page window test
    {"settings/schedule/ScheduleListCtrl.cpp", 1},  // day names: the schedule window tests
};

// Texts whose keys the code computes, from the code's own functions.
Entries ComputedPromptTexts() {
    Entries out;
    auto add = [&out](int key, const QString& text) {
        out.push_back({"PROMPT", QStringLiteral("%1").arg(key, 6, 10, QLatin1Char('0')), text});
    };
    for (int e = 0; !LogEventText(e).isEmpty(); ++e)
        add(920000 + e, LogEventText(e));
    for (int o = 0; !LogObjectText(o).isEmpty(); ++o)
        add(930000 + o, LogObjectText(o));
    for (auto step : {&SlowerCode, &FasterCode}) {
        int code = 0;
        do {
            add(SpeedTextId(code), QString::fromUtf8(SpeedTextDefault(code)));
            code = step(code);
        } while (code != 0);
    }
    for (int type = 1; type <= 4; ++type) {
        if (TypeTextId(type) != 0)
            add(TypeTextId(type), QString());  // the code's text is the file's, checked above
    }
    return out;
}

class LanguageKeys : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp("app_lang_files_test");
        InstallLanguageFiles(home_);
    }
    TempProgramDir home_{false, "ztx-lang"};
};

TEST_F(LanguageKeys, EveryPromptTextOfTheCodeIsInBothFiles) {
    const Entries literal = LiteralPromptTexts();
    // The scan finds the texts (a broken pattern would pass everything).
    ASSERT_GT(literal.size(), 150u);
    std::map<QString, QString> byKey;
    for (const Entry& e : literal) {
        const auto [it, added] = byKey.emplace(e.key, e.shown);
        EXPECT_TRUE(added || it->second == e.shown)
            << qPrintable("two English texts for " + e.key + ": \"" + it->second + "\", \"" + e.shown + "\"");
    }
    Entries all = literal;
    Entries computed = ComputedPromptTexts();
    for (Entry& e : computed) {
        if (e.shown.isEmpty() && byKey.count(e.key) != 0)
            e.shown = byKey[e.key];
    }
    Append(all, computed);
    CheckFiles(all, false);
}

TEST_F(LanguageKeys, EveryComputedKeyIsCoveredByItsOwnCheck) {
    const QRegularExpression any(
        R"re(\b(?:PromptText|GetPromptText|LiveText|(?:\bs|Services\(\))\.Text)\s*\()re");
    const QRegularExpression literal(R"re(^[\w.()]*\s*\(\s*\d{1,6}\s*,\s*)re" + kLiteral);
    const QRegularExpression declaration(R"re((?:QString|void)\s+[\w:]*$)re");
    std::map<QString, int> found;
    for (const auto& [path, text] : ProgramSources()) {
        for (auto it = any.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int lineStart = text.lastIndexOf('\n', m.capturedStart()) + 1;
            const QString before = text.mid(lineStart, m.capturedStart() - lineStart);
            if (declaration.match(before).hasMatch() || before.contains(QLatin1String("//")))
                continue;
            if (literal.match(text.mid(m.capturedStart(), 2000)).hasMatch())
                continue;
            ++found[path];
        }
    }
    for (const auto& [path, n] : found)
        EXPECT_EQ(kComputedCalls.count(path) != 0 ? kComputedCalls.at(path) : 0, n) << qPrintable(path);
    for (const auto& [path, n] : kComputedCalls)
        EXPECT_EQ(found.count(path) != 0 ? found.at(path) : 0, n) << qPrintable(path);
}

// Every section the code translates with holds texts in both files, and is held against its
// windows by a window test (which names it where it collects the window's texts).
TEST_F(LanguageKeys, EverySectionOfTheCodeIsInBothFilesAndChecked) {
    const QRegularExpression name(R"re("([A-Z][A-Z0-9]*(?:DLG|MENU|MENULOCK|PAGE|CELL|GROUP)|ABOUT)")re");
    std::set<QString> code;
    for (const auto& [path, text] : ProgramSources()) {
        for (auto it = name.globalMatch(text); it.hasNext();)
            code.insert(it.next().captured(1));
    }
    ASSERT_GT(code.size(), 30u);

    std::set<QString> checked;
    const QRegularExpression use(
        R"re(\b(?:Append|Popup|Case)\s*\([^;]*?"([A-Z][A-Z0-9]+) ?")re");
    for (const char* file : {"LanguageFilesTest.cpp", "LanguageWindowsTest.cpp"}) {
        QFile f(QStringLiteral(ZTX_SOURCE_DIR "/tests/core/lang/") + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = use.globalMatch(text); it.hasNext();)
            checked.insert(it.next().captured(1));
    }
    for (const char* file : {"English.lng", "Deutsch.lng"}) {
        QFile f(QStringLiteral(ZTX_SOURCE_DIR "/resources/Lang/") + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QString text = CIniFile::Decode(f.readAll());
        for (const QString& section : code) {
            EXPECT_TRUE(text.contains("\n[" + section + "]\n"))
                << file << " has no [" << qPrintable(section) << "]";
            if (std::string(file) == "English.lng") {
                EXPECT_EQ(checked.count(section), 1u) << "no window test collects " << qPrintable(section);
            }
        }
    }
}

}  // namespace
