#include "shell/PlaceholderPage.h"

#include <QPainter>
#include <QVBoxLayout>

CPlaceholderPage::CPlaceholderPage(QWidget* parent) : CLivePageBase(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x30, 0x34, 0x3a));
    setPalette(pal);
}

void CPlaceholderPage::UpdateCameraItem(int kind, int cameraId) {
    m_nLastKind = kind;
    m_nLastId = cameraId;
}

void CPlaceholderPage::AddGroupItem(int) {
    ++m_nGroupCalls;
}
void CPlaceholderPage::DeleteGroupItem(int) {
    ++m_nGroupCalls;
}
void CPlaceholderPage::RenameGroupItem(int) {
    ++m_nGroupCalls;
}
