/*
 * Shows the program's message box, or passes the question to an installed hook, and takes button
 * texts from a replaceable text source. Both the hook and the source live in function-local
 * statics set by their setters; an empty function falls back to the real box or to the English
 * default.
 */
#include "core/controls/Prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
PromptHook& Hook() {
    static PromptHook hook;
    return hook;
}
}  // namespace

void SetPromptHook(PromptHook hook) {
    Hook() = std::move(hook);
}

int ShowPrompt(QWidget* parent, const QString& text, bool yesNo) {
    if (Hook()) {
        return Hook()(text, yesNo);
    }
    // The buttons speak the program's language, not the toolkit's.
    QMessageBox box(yesNo ? QMessageBox::Question : QMessageBox::Information,
                    QApplication::applicationDisplayName(), text, QMessageBox::NoButton, parent);
    if (yesNo) {
        box.addButton(QMessageBox::Yes)->setText(PromptText(900265, "&Yes"));
        box.addButton(QMessageBox::No)->setText(PromptText(900266, "&No"));
        box.setDefaultButton(QMessageBox::Yes);
        // Yes is the default button; any result other than Yes returns 0.
        return box.exec() == QMessageBox::Yes ? 1 : 0;
    }
    box.addButton(QMessageBox::Ok)->setText(PromptText(900259, "OK"));
    box.exec();
    // An OK box returns 1 however it is closed.
    return 1;
}

namespace {
PromptTextSource& Source() {
    static PromptTextSource source;
    return source;
}
}  // namespace

void SetPromptTextSource(PromptTextSource source) {
    Source() = std::move(source);
}

QString PromptText(int id, const char* englishDefault) {
    return Source() ? Source()(id, englishDefault) : QString::fromUtf8(englishDefault);
}
