#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

class QStackedWidget;
class CColorTabCtrl;

// The tabbed container of the Live, Playback and Map pages: a coloured tab strip over a stack
// of pages.
class CKTUPropertySheet : public QWidget {
    Q_OBJECT
public:
    explicit CKTUPropertySheet(QWidget* parent = nullptr);

    int AddPage(QWidget* page, const QString& title);
    // Puts a page in place of the one at index (the old one is deleted); false when out of range.
    bool ReplacePage(int index, QWidget* page);
    QWidget* GetPage(int index) const;
    int GetPageCount() const;
    void SetActivePage(int index);
    int GetActiveIndex() const;
    QString GetTabTitle(int index) const;
    // The new title keeps the old caption's part from "(" to the end.
    void SetTabTitle(int index, const QString& text);
    CColorTabCtrl* GetTabControl() const { return m_pTabs; }

signals:
    void activePageChanged(int index);

private:
    CColorTabCtrl* m_pTabs;
    QStackedWidget* m_pStack;
    // The pages themselves; the stack holds a holder per page, so a page that leaves for a
    // window of its own (full screen) keeps its tab and index.
    std::vector<QPointer<QWidget>> m_pages;
};
