#pragma once

#include <QFont>

class QWidget;

// The program-wide dialog font: the system's small UI font under the product's face name
// (with the system face as the fallback where that face is not installed).
class CDialogFont {
public:
    const QFont& GetFont();
    int GetPixelHeight();
    int GetPointSize();

private:
    bool m_bMade = false;
    QFont m_font;
};

CDialogFont& GetDialogFont();
// Sets the dialog font on every child window of parent.
void SetChildFontProc(QWidget* parent);
