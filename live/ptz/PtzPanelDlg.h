#pragma once

// The PTZ and imaging panel below the Live page's device tree: directions, zoom, focus and iris
// with press-and-hold, speed, presets, light, wiper, auto focus, auto scan and four imaging
// sliders for the camera of the selected cell. GUI thread only; every camera call goes through
// its CPtzWorker, which reports back with UWM_PTZ_RESULT. A press always ends with a stop: on
// release, when the pointer leaves the button, when the window loses focus, the panel hides or
// the camera changes. The picture sliders wait until the camera's own settings have been read.

#include <QScrollArea>
#include <memory>

#include "live/ptz/PtzWorker.h"

class CImageButton;
class CColorSliderCtrl;
class QComboBox;
class QLabel;
class QTimer;

class CPtzPanelDlg : public QScrollArea {
    Q_OBJECT
public:
    explicit CPtzPanelDlg(QWidget* parent = nullptr);
    ~CPtzPanelDlg() override;

    // The camera of the selected cell (-1 none); a new camera is loaded on the worker.
    void SetCameraId(int cameraId);
    int CameraId() const { return m_nCameraId; }
    // Connects the worker to the current camera and reads its imaging settings.
    void LoadCamera();
    void LoadTexts();

    CImageButton* Button(int id) const;
    QComboBox* SpeedCombo() const { return m_pSpeed; }
    QComboBox* PresetCombo() const { return m_pPreset; }
    // Sliders in the order brightness, contrast, saturation, sharpness.
    CColorSliderCtrl* Slider(int index) const { return m_pSliders[index]; }
    int HeldButton() const { return m_nHeldButton; }
    int HoldTimerInterval() const;
    bool IsLightOn() const { return m_bLightOn; }
    bool IsWiperOn() const { return m_bWiperOn; }
    // Jobs the worker has not finished; tests wait for 0.
    int PendingCalls() const { return m_pWorker->Pending(); }
    // The camera whose load the panel shows (-1 none yet).
    int LoadedCameraId() const { return m_nLoadedCamera; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void customEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    bool Usable() const;
    int Speed() const;
    int PresetNumber() const;
    void BeginHold(int id);
    void RepeatHold();
    void EndHold();
    void OnClicked(int id);
    void OnSlider();
    void SendImaging();
    void UpdateRightsState();

    std::unique_ptr<ptz::CPtzWorker> m_pWorker;
    int m_nCameraId = -1;
    int m_nLoadedCamera = -1;
    bool m_bImaging = false;  // the loaded camera has imaging settings the sliders can change
    bool m_bLoadPending = false;
    bool m_bLightOn = false;
    bool m_bWiperOn = false;
    bool m_bAutoScan = false;
    bool m_bAwaitingLoad = false;  // the camera's settings are being read: the sliders wait for them
    int m_nHeldButton = 0;
    QTimer* m_pHoldTimer = nullptr;
    QWidget* m_pContent = nullptr;
    QComboBox* m_pSpeed = nullptr;
    QComboBox* m_pPreset = nullptr;
    CColorSliderCtrl* m_pSliders[4] = {};
    int m_shownSliders[4] = {50, 50, 50, 50};  // as last loaded or sent
};
