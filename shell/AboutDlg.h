#pragma once

#include <QDialog>

class CImageStatic;

// About box: product name, version and the maker's web address as a link.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    CImageStatic* Link() const { return m_pLink; }
    // The fixed link target, kept apart from the caption.
    static QString LinkTarget();

private:
    CImageStatic* m_pLink;
};
