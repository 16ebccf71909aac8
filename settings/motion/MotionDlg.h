#pragma once

// "Motion Settings": the camera's live picture with the 32 x 24 detection grid drawn over it
// (marked with the mouse), the detection level and the detection interval. OK stores the motion
// columns of the camera's alarm row; the engine gets them with the camera's next alarm push.
// When the engine does not hold the camera yet, the dialog adds it and opens its main stream;
// the camera stays in the engine afterwards. GUI thread; frames arrive through the video
// window's own callbacks, or, while a live cell shows the camera, through a listener beside the
// cell's (the cell keeps its picture and gets it back untouched when the dialog closes).

#include <QDialog>

class CFilterEdit;
class CJumpSliderCtrl;
class CVideoWnd;
class QPushButton;

class CMotionDlg : public QDialog {
    Q_OBJECT
public:
    CMotionDlg(int cameraId, QWidget* parent = nullptr);
    ~CMotionDlg() override;

    CVideoWnd* VideoWnd() const { return m_pVideo; }
    CJumpSliderCtrl* LevelSlider() const { return m_pLevel; }
    CFilterEdit* IntervalEdit() const { return m_pGap; }
    QPushButton* SelectAllButton() const { return m_pSelectAll; }
    QPushButton* ClearAllButton() const { return m_pClearAll; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

public slots:
    void accept() override;
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;  // Enter and Escape do nothing
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SetUpPicture();
    void Close();
    void ShowLevelTip(const QPoint& global);

    int m_nCameraId;
    bool m_bClosed = false;
    bool m_bExtraViewer = false;
    CVideoWnd* m_pVideo = nullptr;
    CJumpSliderCtrl* m_pLevel = nullptr;
    CFilterEdit* m_pGap = nullptr;
    QPushButton* m_pSelectAll = nullptr;
    QPushButton* m_pClearAll = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
