#pragma once

#include <QFontMetrics>
#include <QWidget>
#include <map>

class CIconButton;
class CImageStatic;
class CTextProgressCtrl;

// The 40-pixel band under the menu: icon buttons for the frame's commands, processor and
// memory gauges, and the low-space warning.
class CSubToolBarDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSubToolBarDlg(QWidget* parent = nullptr);
    // 0x800 shows the warning between the buttons and the gauges (hiding Lock when there is too
    // little room), in two lines where one is too short; what still does not fit is shortened in
    // the middle and the whole text is the warning's tool tip. Anything else hides it.
    void ShowSpaceWarning(int state);
    void SetWarningText(const QString& text);
    QString WarningText() const { return m_strWarning; }
    void ApplyLanguage();
    CIconButton* Button(int id) const;
    // The layouts, chooser, PTZ, title-bar and full-screen buttons act on the Live page only.
    void SetLiveButtonsEnabled(bool enabled);
    CTextProgressCtrl* CpuBar() const { return m_pCpu; }
    CTextProgressCtrl* MemoryBar() const { return m_pMemory; }
    CImageStatic* Warning() const { return m_pWarning; }
    // One gauge reading (the timer's work).
    void UpdateGauges();
    static int ClampCpu(int value);
    static int ClampMemory(int value);
    // text laid out in at most maxLines lines of width pixels: broken between words, a line that
    // is still too wide (a long folder) shortened in the middle.
    static QString FitText(const QFontMetrics& metrics, const QString& text, int width, int maxLines);
    QSize sizeHint() const override { return QSize(800, 40); }

signals:
    void command(int id);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void Relayout();
    std::map<int, CIconButton*> m_buttons;
    CTextProgressCtrl* m_pCpu;
    CTextProgressCtrl* m_pMemory;
    CImageStatic* m_pCpuLabel;
    CImageStatic* m_pMemoryLabel;
    CImageStatic* m_pWarning;
    int m_nWarningState = 0x700;
    QString m_strWarning;
    int m_nTimer = 0;
};
