/*
 * Builds a tabbed page container: a colored tab bar above a stacked widget, where tab i is meant
 * to show stack page i. A tab change drives the stack and is re-emitted as activePageChanged.
 * AddPage appends to both in step. ReplacePage swaps a stack page while its tab stays, and
 * SetTabTitle renames a tab while keeping its bracketed suffix.
 */
#include "app/shell/KTUPropertySheet.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/controls/ColorRef.h"
#include "app/controls/ColorTabCtrl.h"

CKTUPropertySheet::CKTUPropertySheet(QWidget* parent) : QWidget(parent) {
    m_pTabs = new CColorTabCtrl(this);
    m_pStack = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pTabs);
    layout->addWidget(m_pStack, 1);
    m_pTabs->SetBkColor(ColorRef(0x00CFB8A2));
    m_pTabs->SetTabColors(ColorRef(0x00FFE8D8), ColorRef(0x00BEA082));
    m_pTabs->setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorRef(0x00CFB8A2));
    m_pTabs->setPalette(pal);
    // The range check covers tabs that have no stack page. The signal is emitted even then,
    // including -1 when the tab bar becomes empty.
    connect(m_pTabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i < m_pStack->count()) {
            m_pStack->setCurrentIndex(i);
        }
        emit activePageChanged(i);
    });
}

// Returns the tab's index. It equals the page's stack index only while both counts were equal
// before the call.
int CKTUPropertySheet::AddPage(QWidget* page, const QString& title) {
    m_pStack->addWidget(page);
    return m_pTabs->addTab(title);
}

bool CKTUPropertySheet::ReplacePage(int index, QWidget* page) {
    if (index < 0 || index >= m_pStack->count() || page == nullptr) {
        return false;
    }
    // Inserting at index pushes the old page to index+1 before it is removed, so the new page ends
    // at index. The old page is deleted, so callers must drop any pointer to it.
    QWidget* old = m_pStack->widget(index);
    m_pStack->insertWidget(index, page);
    m_pStack->removeWidget(old);
    delete old;
    // The insert and removal can move the stack's current page, so it is resynced to the selected
    // tab.
    m_pStack->setCurrentIndex(m_pTabs->currentIndex());
    return true;
}

QWidget* CKTUPropertySheet::GetPage(int index) const {
    return m_pStack->widget(index);
}

int CKTUPropertySheet::GetPageCount() const {
    return m_pStack->count();
}

void CKTUPropertySheet::SetActivePage(int index) {
    if (index >= 0 && index < m_pTabs->count()) {
        m_pTabs->setCurrentIndex(index);
        m_pStack->setCurrentIndex(index);
    }
}

int CKTUPropertySheet::GetActiveIndex() const {
    return m_pTabs->currentIndex();
}

QString CKTUPropertySheet::GetTabTitle(int index) const {
    return m_pTabs->tabText(index);
}

void CKTUPropertySheet::SetTabTitle(int index, const QString& text) {
    if (index < 0 || index >= m_pTabs->count()) {
        return;
    }
    // Keeps any parenthesised suffix of the old title. With old "Live (3)" and text "Vivo", the
    // tab reads "Vivo (3)". Only the first 511 characters of the old title are searched.
    const QString old = m_pTabs->tabText(index).left(511);
    const int paren = old.indexOf(QLatin1Char('('));
    m_pTabs->setTabText(index, paren >= 0 ? text + old.mid(paren) : text);
}
