#include "core/controls/Prompt.h"

#include <QApplication>
#include <QMessageBox>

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
    const QString title = QApplication::applicationDisplayName();
    if (yesNo) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
                       QMessageBox::Yes
                   ? 1
                   : 0;
    }
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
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
