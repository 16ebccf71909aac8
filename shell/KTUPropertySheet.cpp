/*
 * Implements the tabbed page container: a coloured tab strip sits above a QStackedWidget in which
 * each page is wrapped in a CPageHolder and also tracked through a QPointer in m_pages. AddPage
 * appends to the tabs, the stack and m_pages together, so one index names the same page in all
 * three. ReplacePage keeps this by inserting at the index before it removes the old holder.
 * Switching tabs moves the stack and passes the index on as activePageChanged.
 */
#include "shell/KTUPropertySheet.h"

#include <QChildEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/controls/ColorRef.h"
#include "core/controls/ColorTabCtrl.h"

namespace {

// Keeps its page filling it, also when the page comes back from being a window of its own.
class CPageHolder : public QWidget {
public:
    // Takes the page as its child; the stack later becomes the holder's owner.
    explicit CPageHolder(QWidget* page) { page->setParent(this); }

protected:
    void resizeEvent(QResizeEvent*) override { Fit(); }
    void childEvent(QChildEvent* e) override {
        if (e->added()) {
            Fit();
        }
    }

private:
    // Only children that are not windows are stretched, so a page shown as a window of its own
    // keeps its geometry; when it is reparented back, childEvent refits it.
    void Fit() {
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w != nullptr && !w->isWindow()) {
                w->setGeometry(rect());
            }
        }
    }
};

}  // namespace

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
    // With no tabs left the index is -1 and the stack is left as it is, but the signal is still
    // emitted.
    connect(m_pTabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i < m_pStack->count()) {
            m_pStack->setCurrentIndex(i);
        }
        emit activePageChanged(i);
    });
}

int CKTUPropertySheet::AddPage(QWidget* page, const QString& title) {
    m_pStack->addWidget(new CPageHolder(page));
    m_pages.emplace_back(page);
    return m_pTabs->addTab(title);
}

bool CKTUPropertySheet::ReplacePage(int index, QWidget* page) {
    if (index < 0 || index >= m_pStack->count() || page == nullptr) {
        return false;
    }
    QWidget* old = m_pStack->widget(index);
    // Deleting through the QPointer does nothing if the page has already been destroyed.
    delete m_pages[size_t(index)];  // also when it stands as a window of its own
    m_pStack->insertWidget(index, new CPageHolder(page));
    m_pStack->removeWidget(old);
    delete old;
    m_pages[size_t(index)] = page;
    // Inserting and then removing can move the stack's current widget, so it is set back to the
    // tab's index.
    m_pStack->setCurrentIndex(m_pTabs->currentIndex());
    return true;
}

QWidget* CKTUPropertySheet::GetPage(int index) const {
    return index >= 0 && size_t(index) < m_pages.size() ? m_pages[size_t(index)].data() : nullptr;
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
    // Example: old caption "Live (4)" and text "Map" give "Map (4)"; without a "(" the text
    // replaces the whole caption. Only the first 511 characters of the old caption are searched.
    const QString old = m_pTabs->tabText(index).left(511);
    const int paren = old.indexOf(QLatin1Char('('));
    m_pTabs->setTabText(index, paren >= 0 ? text + old.mid(paren) : text);
}
