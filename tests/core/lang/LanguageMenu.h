// The main window with the program's languages, as the language tests drive it: in-memory
// services that read the language files, and the language menu chosen as a user does. GUI thread.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "core/lang/Language.h"
#include "core/services/MemoryServices.h"
#include "shell/MainFrame.h"
#include "tests/fixtures/Wait.h"

namespace langcheck {

// The fixture's in-memory services with the program's language: texts, windows and menus come
// from the language files, and a new main window selects the language saved last.
class LanguageServices : public CMemoryServices {
public:
    QString Text(int id, const char* englishDefault) override {
        return GetPromptText(id, QString::fromUtf8(englishDefault));
    }
    void TranslateWindow(QWidget* w, const char* section) override { ::TranslateWindow(w, section); }
    void TranslateMenu(QWidget* w, const char* section) override {
        if (auto* bar = qobject_cast<QMenuBar*>(w))
            ::TranslateMenu(bar, section);
        else if (auto* menu = qobject_cast<QMenu*>(w))
            ::TranslateMenu(menu, section);
    }
    int BuildLanguageMenu(QMenu* menu) override { return ::BuildLanguageMenu(menu); }
    void SelectLanguage(const QString& name) override { ::SelectLanguage(name); }
    void LoadSavedLanguage() override { ::LoadSavedLanguage(); }
};

// The language item of Tools > Change Language, chosen as a user does.
inline void ChooseLanguage(CMainFrame* frame, const QString& name) {
    for (QAction* a : frame->findChildren<QAction*>()) {
        if (a->property("cmdId").toInt() >= kLanguageMenuFirstId &&
            a->property("cmdId").toInt() <= kLanguageMenuLastId && a->text() == name) {
            a->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no language item " << qPrintable(name);
}

// Tools > Change Language > name, chosen with the mouse as a user does.
inline void ClickLanguage(CMainFrame* frame, const QString& name) {
    using ztx::fixtures::kDeadlineMs;
    QMenuBar* bar = frame->menuBar();
    QAction* tools = nullptr;
    QAction* change = nullptr;
    for (QAction* top : bar->actions()) {
        for (QAction* a : top->menu() != nullptr ? top->menu()->actions() : QList<QAction*>()) {
            if (a->menu() != nullptr && a->menu()->findChild<QActionGroup*>("languageGroup") != nullptr) {
                tools = top;
                change = a;
            }
        }
    }
    ASSERT_NE(change, nullptr) << "no language menu";
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(tools).center());
    QMenu* menu = tools->menu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kDeadlineMs));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(change).center());
    QMenu* languages = change->menu();
    ASSERT_TRUE(QTest::qWaitFor([languages] { return languages->isVisible(); }, kDeadlineMs));
    QAction* item = nullptr;
    for (QAction* a : languages->actions())
        item = a->text() == name ? a : item;
    ASSERT_NE(item, nullptr) << "no language item " << qPrintable(name);
    QTest::mouseClick(languages, Qt::LeftButton, {}, languages->actionGeometry(item).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, kDeadlineMs));
    ASSERT_TRUE(CurrentLanguageFile().endsWith(name + ".lng"));
}

}  // namespace langcheck
