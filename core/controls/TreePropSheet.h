#pragma once

// Settings dialog with a tree of pages instead of tabs, OK/Cancel/Apply at the bottom.
//   CTreePropSheet sheet("Device Manager", parent);
//   sheet.AddPage(new CGroupPage, "Groups");
//   sheet.AddPage(new CCameraPage, "Cameras", groupsItemIndex);  // as a child of page 0
//   connect(&sheet, &CTreePropSheet::applied, ...);  sheet.exec();

#include <QDialog>
#include <functional>

class CPageTreeCtrl;
class QStackedWidget;
class QPushButton;
class QTreeWidgetItem;

class CTreePropSheet : public QDialog {
    Q_OBJECT
public:
    explicit CTreePropSheet(const QString& title, QWidget* parent = nullptr);
    // Returns the page's index; parentIndex -1 puts it at the top level.
    int AddPage(QWidget* page, const QString& title, int parentIndex = -1);
    void SetActivePage(int index);
    int GetActiveIndex() const;
    QWidget* GetPage(int index) const;
    int GetPageCount() const;
    CPageTreeCtrl* GetPageTree() const { return m_pTree; }
    QPushButton* ApplyButton() const { return m_pApply; }
    void SetApplyVisible(bool on);
    // When set, OK and Apply run it instead of only signalling; OK closes only when it returns
    // true, so a page can refuse and keep the sheet open.
    void SetApplyHandler(std::function<bool()> handler) { m_applyHandler = std::move(handler); }

signals:
    // OK (before the dialog closes) and Apply.
    void applied();
    void pageChanged(int index);

private:
    CPageTreeCtrl* m_pTree;
    QStackedWidget* m_pStack;
    QPushButton* m_pApply;
    std::vector<QTreeWidgetItem*> m_items;
    std::function<bool()> m_applyHandler;
};
