// The layout chooser: a small pop-up under the dialog bar's layout button offering the grid
// layouts that the bar does not offer itself, in three groups (Wide, Std, Corr). A click applies
// the layout at once and the pop-up stays; a click anywhere else closes it. GUI thread only.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

class CImageButton;

class CViewSplitDlg : public QWidget {
    Q_OBJECT
public:
    // Makes a layout current: cell count and view mode (0 Wide, 1 Std, 2 Corr).
    using Apply = std::function<void(int count, int mode)>;

    struct Choice {
        int id;
        int mode;
        int count;
        bool shown;  // the dialog bar offers the hidden ones
    };
    static const std::vector<Choice>& Choices();

    CViewSplitDlg(QWidget* parent, Apply apply);

    CImageButton* Button(int id) const;
    // The picture of a layout: its cells as drawn by the grid (hover: the highlighted form).
    static QPixmap LayoutPicture(int count, int mode, bool hover);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Apply m_Apply;
};
