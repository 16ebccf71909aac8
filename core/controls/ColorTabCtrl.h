#pragma once

#include <QColor>
#include <QTabBar>
#include <QTreeWidget>

// Tab strip with gradient tabs, a thin outline, an accent line on the selected tab and a base
// line that opens under it.
class CColorTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CColorTabCtrl(QWidget* parent = nullptr);
    void SetBkColor(const QColor& colour);
    void SetTabColors(const QColor& normal, const QColor& selected);
    // The gradient's top colour: each channel less 32, wrapping below 0.
    static QColor GradientTop(const QColor& c);

protected:
    void paintEvent(QPaintEvent* e) override;
    QSize tabSizeHint(int index) const override;

private:
    QColor m_clrBk;
    QColor m_clrTab;
    QColor m_clrSelected;
};

// Page list of the settings dialogs: plain text rows, the selected one highlighted.
class CPageTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CPageTreeCtrl(QWidget* parent = nullptr);
};
