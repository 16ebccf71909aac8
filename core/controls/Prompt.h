#pragma once

#include <QString>
#include <functional>

class QWidget;

// The one message box of the program: OK only, or Yes/No. Returns 1 for OK/Yes, 0 for No.
int ShowPrompt(QWidget* parent, const QString& text, bool yesNo = false);

// Tests answer prompts through this hook (it sees the text and returns the answer). An empty
// function restores the real box.
using PromptHook = std::function<int(const QString& text, bool yesNo)>;
void SetPromptHook(PromptHook hook);

// A language text by id with its English default, from the source set by SetPromptTextSource
// (the language files); the English default until one is set.
QString PromptText(int id, const char* englishDefault);
using PromptTextSource = std::function<QString(int id, const char* englishDefault)>;
void SetPromptTextSource(PromptTextSource source);
