#pragma once

// Holds a line edit to what its stored column or a peer's field can take, without cutting:
// a key or paste (keys, menu, middle click, drop) that would make the text longer is refused
// whole, the field keeps its text, and a message names the field and its limit. QLineEdit's
// own maxLength would cut a paste silently.

#include <QString>

class QLineEdit;

// maxBytes, when not 0, also holds the text's UTF-8 form to that many bytes (a column sized in
// bytes). Calling it again on the same edit changes the limits.
void LimitLength(QLineEdit* edit, int maxChars, int maxBytes = 0);

// The refusal the edit's text earns against its limits, or "" when it fits (or has none): for
// texts set by the program, checked again before they are stored.
QString LengthRefusal(const QLineEdit* edit);

// The caption of the edit's row in its form, without "*" and ":"; "" when it has none.
QString FieldCaption(const QLineEdit* edit);
