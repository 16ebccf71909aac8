/*
 * Builds the shared dialog font once, on first use, and hands it to widgets. It starts from the
 * system's smallest readable font and lists the product's face before the application font's
 * family. Sizes are read back through QFontInfo, so they report what the font actually resolves
 * to.
 */
#include "shell/DialogFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

const QFont& CDialogFont::GetFont() {
    if (!m_bMade) {
        m_font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
        const QString system = QApplication::font().family();
        m_font.setFamilies({QStringLiteral("MS Scans Serif"), system});
        // When the system font has neither a point size nor a pixel size, 9 points is used.
        if (m_font.pointSize() <= 0 && m_font.pixelSize() <= 0) {
            m_font.setPointSize(9);
        }
        m_bMade = true;
    }
    return m_font;
}

int CDialogFont::GetPixelHeight() {
    return QFontInfo(GetFont()).pixelSize();
}

int CDialogFont::GetPointSize() {
    return QFontInfo(GetFont()).pointSize();
}

CDialogFont& GetDialogFont() {
    static CDialogFont font;
    return font;
}

void SetChildFontProc(QWidget* parent) {
    if (parent == nullptr) {
        return;
    }
    const QFont& f = GetDialogFont().GetFont();
    // findChildren searches recursively, so every descendant gets the font, not only direct
    // children; the parent's own font is left unchanged.
    for (QWidget* child : parent->findChildren<QWidget*>()) {
        child->setFont(f);
    }
}
