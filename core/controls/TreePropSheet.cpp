/*
 * Puts a page tree on the left, a stack of pages filling the rest, and an OK/Cancel/Apply row
 * below. AddPage fills m_items and the stack together, so tree item i stands for stack page i.
 * Selecting an item finds its index, shows that page and emits pageChanged. OK and Apply first run
 * the optional apply handler and stop when it returns false; Cancel only rejects.
 */
#include "core/controls/TreePropSheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/controls/ColorTabCtrl.h"
#include "core/controls/Prompt.h"

CTreePropSheet::CTreePropSheet(const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    m_pTree = new CPageTreeCtrl(this);
    m_pTree->setFixedWidth(170);
    m_pStack = new QStackedWidget(this);
    auto* ok = new QPushButton(PromptText(900259, "OK"), this);
    ok->setProperty("ctrlId", 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(PromptText(900260, "Cancel"), this);
    cancel->setProperty("ctrlId", 2);
    m_pApply = new QPushButton(PromptText(900261, "Apply"), this);
    m_pApply->setProperty("ctrlId", 12321);
    auto* body = new QHBoxLayout;
    body->addWidget(m_pTree);
    body->addWidget(m_pStack, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_pApply);
    auto* top = new QVBoxLayout(this);
    top->addLayout(body, 1);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this]() {
        // A false result keeps the sheet open and emits nothing; with no handler set, OK always
        // emits applied and closes.
        if (m_applyHandler && !m_applyHandler()) {
            return;
        }
        emit applied();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pApply, &QPushButton::clicked, this, [this]() {
        if (m_applyHandler && !m_applyHandler()) {
            return;
        }
        emit applied();
    });
    // A null current item matches nothing and leaves the shown page as it was.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i] == item) {
                m_pStack->setCurrentIndex(int(i));
                emit pageChanged(int(i));
            }
        }
    });
}

int CTreePropSheet::AddPage(QWidget* page, const QString& title, int parentIndex) {
    // Any parentIndex outside 0..count-1, not only -1, gives a top-level item; e.g. after page 0
    // "Groups", AddPage(p, "Cameras", 0) adds a child and returns 1.
    QTreeWidgetItem* item = parentIndex >= 0 && parentIndex < int(m_items.size())
                                ? new QTreeWidgetItem(m_items[size_t(parentIndex)], QStringList(title))
                                : new QTreeWidgetItem(m_pTree, QStringList(title));
    m_items.push_back(item);
    m_pStack->addWidget(page);
    m_pTree->expandAll();
    // Making the first page current runs the selection handler, which emits pageChanged(0); later
    // pages leave the selection alone.
    if (m_items.size() == 1) {
        m_pTree->setCurrentItem(item);
    }
    return int(m_items.size()) - 1;
}

void CTreePropSheet::SetActivePage(int index) {
    // A valid index goes through the tree, so the stack follows by way of currentItemChanged.
    if (index >= 0 && index < int(m_items.size())) {
        m_pTree->setCurrentItem(m_items[size_t(index)]);
    }
}

int CTreePropSheet::GetActiveIndex() const {
    // QStackedWidget gives -1 while no page has been added.
    return m_pStack->currentIndex();
}

QWidget* CTreePropSheet::GetPage(int index) const {
    return m_pStack->widget(index);
}

int CTreePropSheet::GetPageCount() const {
    return m_pStack->count();
}

void CTreePropSheet::SetApplyVisible(bool on) {
    m_pApply->setVisible(on);
}
