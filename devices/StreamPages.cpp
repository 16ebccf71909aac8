/*
 * Implements the address part of two device pages, RTSP and P2P, on top of CDevicePage. Each page
 * builds its address rows, fills defaults for adding and loads a stored camera's address. In
 * ApplyPage each page checks its entries, then either updates the existing camera record and its
 * live and record profiles or adds a new camera through AddCamera. In edit mode the name is
 * checked before the record is read and stored last, after the profiles; after an add the page is
 * reset.
 */
#include "devices/StreamPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <cstdio>

#include "core/controls/Edits.h"
#include "core/controls/LengthLimit.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "devices/DeviceChecks.h"
#include "devices/DeviceStore.h"

namespace devices {
namespace {

// SetAddDefaults fills this into the device ID edit for a new P2P camera.
constexpr const char* kDeviceIdPrefix = "5A:E2:90:";
// A profile's rtspurl column holds 255 bytes; the P2P protocol's user and password fields 15.
constexpr int kUrlBytes = 255;
constexpr int kP2pFieldBytes = 15;

// Why the address in the edit cannot be stored, or "" when it can.
QString UrlRefusal(const QLineEdit* edit) {
    // The text is trimmed before checking, as ApplyPage does with the value it stores.
    const QString text = edit->text().trimmed();
    const StreamUrlCheck check = CheckStreamUrl(text.toStdString());
    const QString field = FieldCaption(edit);
    switch (check.fault) {
        case StreamUrlFault::None:
            return QString();
        case StreamUrlFault::Scheme:
            return PromptText(900242, "%1 must begin with rtsp:// or rtsps://.").arg(field);
        case StreamUrlFault::Space:
            return PromptText(900243, "%1 holds a blank; a stream address has none.").arg(field);
        case StreamUrlFault::Host:
            return PromptText(900244, "%1 names no camera: write its address after rtsp://.").arg(field);
        case StreamUrlFault::Port:
            return PromptText(900245, "%1 has port %2; a port is a number from 1 to 65535.")
                .arg(field, QString::fromStdString(check.port));
        case StreamUrlFault::Malformed:
            break;
    }
    // Malformed, and any fault not matched above, falls through to the general message.
    return PromptText(900247, "%1 is no stream address a camera can be opened at (rtsp://address:port/path).")
        .arg(field);
}

// Writes the live profile first, then a copy of it with only the record address changed, so both
// share the camera id and protocol. Empty URLs store empty addresses, as the P2P page passes.
void UpdateProfiles(int cameraId, const std::string& protocol, const std::string& liveUrl,
                    const std::string& recordUrl) {
    ProfileRecord live{};
    live.cameraid = cameraId;
    std::snprintf(live.protocol, sizeof live.protocol, "%s", protocol.c_str());
    std::snprintf(live.rtspurl, sizeof live.rtspurl, "%s", liveUrl.c_str());
    DbUpdateLiveProfile(&live, 0);
    ProfileRecord record = live;
    std::snprintf(record.rtspurl, sizeof record.rtspurl, "%s", recordUrl.c_str());
    DbUpdateRecordProfile(&record, 1);
}

}  // namespace

// ---- RTSP ------------------------------------------------------------------------------------

void CRTSPPage::BuildAddressRows(QFormLayout* form) {
    m_pPrimary = MakeEdit(this, "primaryUrl", kUrlBytes, kUrlBytes);
    m_pPrimary->setProperty("ctrlId", 1113);
    form->addRow(Caption(this, 1410, "Primary*:"), m_pPrimary);
    m_pSecondary = MakeEdit(this, "secondaryUrl", kUrlBytes, kUrlBytes);
    m_pSecondary->setProperty("ctrlId", 1112);
    form->addRow(Caption(this, 1411, "Secondary:"), m_pSecondary);
}

void CRTSPPage::SetAddDefaults() {
    m_pEnable->setChecked(true);
    m_pPrimary->setText(QStringLiteral("rtsp://"));
    m_pSecondary->setText(QStringLiteral("rtsp://"));
    m_pUdp->setChecked(true);
}

// Primary is read from the record profile and Secondary from the live profile, matching where
// ApplyPage writes them; the camera row itself is not used.
void CRTSPPage::LoadAddress(const CameraRecord& /*row*/) {
    ProfileRecord record{};
    record.cameraid = m_nCameraId;
    DbGetRecordProfile(&record);
    ProfileRecord live{};
    live.cameraid = m_nCameraId;
    DbGetLiveProfile(&live);
    m_pPrimary->setText(QString::fromUtf8(record.rtspurl));
    m_pSecondary->setText(QString::fromUtf8(live.rtspurl));
}

bool CRTSPPage::ApplyPage() {
    if (m_pName->text().isEmpty()) {
        return Refuse(PromptText(900055, "The name of device is empty."));
    }
    const std::string primary = m_pPrimary->text().trimmed().toStdString();
    std::string secondary = m_pSecondary->text().trimmed().toStdString();
    // Only stream addresses: a file or another scheme would make the engine open local paths.
    if (!IsStreamUrl(primary)) {
        return Refuse(PromptText(900057, "The primary is lawless."));
    }
    // A camera stored with an address it cannot be opened at would only show "Disconnect".
    QString refusal = UrlRefusal(m_pPrimary);
    if (refusal.isEmpty() && secondary.size() > 7) {
        refusal = UrlRefusal(m_pSecondary);
    }
    if (!refusal.isEmpty()) {
        return Refuse(refusal);
    }
    // The live profile gets LiveUrlOf's result from the two entries; the record profile always
    // gets the primary.
    const std::string liveUrl = LiveUrlOf(primary, secondary);
    CameraRecord cam{};
    if (IsEditMode()) {
        if (!CheckModifiedName() || DbGetCameraById(m_nCameraId, &cam) != 0) {
            return false;
        }
        FillRecord(cam);
        // The record's ip and ONVIF port are cleared; this page keeps its address only in the
        // profiles.
        cam.ip[0] = '\0';
        cam.onvifport[0] = '\0';
        DbUpdateCamera(&cam);
        StoreModifyGroup();
        UpdateProfiles(m_nCameraId, Protocol(), liveUrl, primary);
        StoreModifiedName();
        return true;
    }
    if (!CheckAddName()) {
        return false;
    }
    FillRecord(cam);
    // A new RTSP camera gets a fixed uuid text instead of a device identity.
    std::snprintf(cam.uuid, sizeof cam.uuid, "Unknown");
    if (AddCamera(cam, Name(), Memo(), Protocol(), liveUrl, primary, SelectedGroupId()) != 0) {
        return false;
    }
    ResetAfterAdd();
    return true;
}

// ---- P2P -------------------------------------------------------------------------------------

void CP2PPage::BuildAddressRows(QFormLayout* form) {
    m_pDeviceId = new CMacEdit(this);
    m_pDeviceId->setObjectName(QStringLiteral("deviceId"));
    m_pDeviceId->setProperty("ctrlId", 1058);
    form->addRow(Caption(this, 1412, "Device ID*:"), m_pDeviceId);
}

// Runs the base setup first, then caps user and password at the 15 bytes the P2P fields hold.
void CP2PPage::OnInitDialog() {
    CDevicePage::OnInitDialog();
    LimitLength(m_pUser, kP2pFieldBytes, kP2pFieldBytes);
    LimitLength(m_pPassword, kP2pFieldBytes, kP2pFieldBytes);
    // The protocol keeps its stored value; the radios are not offered.
    m_pUdp->setVisible(false);
    m_pTcp->setVisible(false);
}

void CP2PPage::SetAddDefaults() {
    m_pEnable->setChecked(true);
    m_pUdp->setChecked(true);
    m_pDeviceId->SetText(QString::fromLatin1(kDeviceIdPrefix));
}

void CP2PPage::LoadAddress(const CameraRecord& row) {
    // The P2P device ID is stored in the record's ip field.
    m_pDeviceId->SetText(QString::fromUtf8(row.ip));
}

bool CP2PPage::ApplyPage() {
    if (m_pName->text().isEmpty()) {
        return Refuse(PromptText(900055, "The name of device is empty."));
    }
    if (m_pUser->text().isEmpty() || Password().empty()) {
        return Refuse(PromptText(900054, "Username or password is empty. "));
    }
    QString digits;
    // Only the hex digits are taken and normalised; an empty result, or an entry the edit itself
    // refused, is rejected.
    m_pDeviceId->GetHexDigits(digits);
    const std::string id = NormaliseDeviceId(digits.toStdString());
    if (id.empty() || m_pDeviceId->EntryRefused()) {
        return Refuse(PromptText(900104, "Sth error with the ID of device."));
    }
    // Two cameras with one device ID would close each other's session: refused on edit too.
    int other = 0;
    // The camera's own id is excluded, so saving an unchanged ID while editing passes.
    if (DbFindCameraByIp(id.c_str(), &other) == 0 && other > 0 && other != m_nCameraId) {
        return Refuse(PromptText(900105, "The ID has exist."));
    }
    CameraRecord cam{};
    if (IsEditMode()) {
        if (!CheckModifiedName() || DbGetCameraById(m_nCameraId, &cam) != 0) {
            return false;
        }
        FillRecord(cam);
        std::snprintf(cam.ip, sizeof cam.ip, "%s", id.c_str());
        // A P2P camera has no ONVIF port and its stream mode is set to "0"; its profiles keep only
        // the protocol, with empty addresses.
        cam.onvifport[0] = '\0';
        std::snprintf(cam.streammode, sizeof cam.streammode, "0");
        DbUpdateCamera(&cam);
        StoreModifyGroup();
        UpdateProfiles(m_nCameraId, Protocol(), std::string(), std::string());
        StoreModifiedName();
        return true;
    }
    if (!CheckAddName()) {
        return false;
    }
    FillRecord(cam);
    std::snprintf(cam.ip, sizeof cam.ip, "%s", id.c_str());
    std::snprintf(cam.streammode, sizeof cam.streammode, "0");
    std::snprintf(cam.uuid, sizeof cam.uuid, "Unknown");
    // Unlike the RTSP page, no stream addresses are passed for a new P2P camera.
    if (AddCamera(cam, Name(), Memo(), Protocol(), std::string(), std::string(), SelectedGroupId()) != 0) {
        return false;
    }
    // The defaults show the preset formatted, as when the page opens.
    ResetAfterAdd();
    return true;
}

}  // namespace devices
