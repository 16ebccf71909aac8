#pragma once

// The maker camera page (COvPage) and the generic ONVIF page (COnvifPage): address and port,
// the media probe that must succeed before anything is stored, the network read and, for the
// maker's cameras, the model query. The probes run on a worker thread behind a cancellable
// progress box (devices/ProbeRunner.h). GUI thread.

#include "devices/DevicePage.h"

namespace devices {

class CIpCameraPage : public CDevicePage {
    Q_OBJECT
public:
    CIpCameraPage(bool maker, QWidget* parent);

protected:
    void BuildAddressRows(QFormLayout* form) override;
    void SetAddDefaults() override;
    void LoadAddress(const CameraRecord& row) override;
    bool ApplyPage() override;

private:
    bool Add();
    bool Modify();
    bool m_bMaker;
    CNoQuoteEdit* m_pIp = nullptr;
    CNoQuoteEdit* m_pPort = nullptr;
};

class COvPage : public CIpCameraPage {
    Q_OBJECT
public:
    explicit COvPage(QWidget* parent = nullptr) : CIpCameraPage(true, parent) {}
};

class COnvifPage : public CIpCameraPage {
    Q_OBJECT
public:
    explicit COnvifPage(QWidget* parent = nullptr) : CIpCameraPage(false, parent) {}
};

}  // namespace devices
