#pragma once

// The RTSP server page (CRTSPPage: primary and secondary stream URL) and the P2P device page
// (CP2PPage: 12-digit device ID). Neither talks to the device; what passes the checks is stored.
// GUI thread.

#include "devices/DevicePage.h"

class CMacEdit;

namespace devices {

class CRTSPPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CRTSPPage(QWidget* parent = nullptr) : CDevicePage(2, "1", "RTSPPAGE", parent) {}

protected:
    void BuildAddressRows(QFormLayout* form) override;
    void SetAddDefaults() override;
    void LoadAddress(const CameraRecord& row) override;
    bool ApplyPage() override;

private:
    CNoQuoteEdit* m_pPrimary = nullptr;
    CNoQuoteEdit* m_pSecondary = nullptr;
};

class CP2PPage : public CDevicePage {
    Q_OBJECT
public:
    explicit CP2PPage(QWidget* parent = nullptr) : CDevicePage(3, "3", "P2PPAGE", parent) {}
    void OnInitDialog() override;

protected:
    void BuildAddressRows(QFormLayout* form) override;
    void SetAddDefaults() override;
    void LoadAddress(const CameraRecord& row) override;
    bool ApplyPage() override;
    bool HasStreamMode() const override { return false; }

private:
    CMacEdit* m_pDeviceId = nullptr;
};

}  // namespace devices
