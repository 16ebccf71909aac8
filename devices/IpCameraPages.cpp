/*
 * Maker and ONVIF pages for IP cameras: one class, with the maker flag choosing index, type, fixed
 * company and probe options. ApplyPage checks the required fields, the port and the address, then
 * runs Add or Modify. Both fill a camera record and probe the camera behind a progress box, which
 * must succeed before anything is stored. Add checks the name and limit again after the probe,
 * then stores everything in one AddCamera. Modify checks the name first, then updates the group,
 * both profiles, the camera row and the device name, in that order.
 */
#include "devices/IpCameraPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <cstdio>

#include "core/controls/Edits.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/log/Trace.h"
#include "devices/CameraProbe.h"
#include "devices/DeviceChecks.h"
#include "devices/DeviceStore.h"
#include "devices/ProbeRunner.h"

namespace devices {
namespace {

constexpr const char* kMakerCompany = "Ostrilane";

// Runs the probe behind the progress box; false when it failed or was cancelled.
bool Probe(QWidget* parent, const ProbeRequest& request, ProbeResult& result) {
    // rc starts at -1, so a probe that never ran counts as failed even when RunProbe reports it
    // finished.
    int rc = -1;
    const bool finished = RunProbe(parent, QStringLiteral("Connecting to the camera..."),
                                   [&request, &result, &rc]() { rc = ProbeCamera(request, &result); });
    return finished && rc == 0;
}

}  // namespace

// Maker pages are index 0 with type "2"; ONVIF pages are index 1 with type "0". Both translate
// under the "ONVIFPAGE" section.
CIpCameraPage::CIpCameraPage(bool maker, QWidget* parent)
    : CDevicePage(maker ? 0 : 1, maker ? "2" : "0", "ONVIFPAGE", parent), m_bMaker(maker) {}

void CIpCameraPage::BuildAddressRows(QFormLayout* form) {
    m_pIp = MakeEdit(this, "ip", 63);
    m_pIp->setProperty("ctrlId", 1103);
    form->addRow(Caption(this, 1408, "IP Address*:"), m_pIp);
    m_pPort = MakeEdit(this, "port", 8);
    m_pPort->setProperty("ctrlId", 1106);
    form->addRow(Caption(this, 1409, "Port*:"), m_pPort);
}

// The maker page fixes the company to kMakerCompany and disables the edit. Add and Modify also
// overwrite the company, so the edit's text never reaches the record on that page.
void CIpCameraPage::SetAddDefaults() {
    m_pEnable->setChecked(true);
    m_pIp->clear();
    m_pPort->setText(QStringLiteral("80"));
    m_pUdp->setChecked(true);
    m_pCompany->setText(m_bMaker ? QString::fromLatin1(kMakerCompany) : QString());
    m_pCompany->setEnabled(!m_bMaker);
}

void CIpCameraPage::LoadAddress(const CameraRecord& row) {
    m_pIp->setText(QString::fromUtf8(row.ip));
    m_pPort->setText(QString::fromUtf8(row.onvifport));
    m_pCompany->setEnabled(!m_bMaker);
}

// Password() is tested rather than the edit, so an untouched placeholder counts as the stored
// password.
bool CIpCameraPage::ApplyPage() {
    if (m_pName->text().isEmpty()) {
        return Refuse(PromptText(900055, "The name of device is empty."));
    }
    if (m_pIp->text().isEmpty() || m_pPort->text().isEmpty() || m_pUser->text().isEmpty() ||
        Password().empty()) {
        return Refuse(PromptText(900056, "IP\u3001port\u3001username or password is empty."));
    }
    // Digits only: a port text with trailing letters is refused rather than cut.
    if (ParsePort(m_pPort->text().trimmed().toStdString()) < 0) {
        return Refuse(PromptText(200002, "Please input the port between 1 and 65535."));
    }
    // The address goes into service URLs: only a plain dotted address is accepted.
    if (!IsValidIpAddress(m_pIp->text().trimmed().toStdString())) {
        return Refuse(PromptText(900147, "The IP address is invalid."));
    }
    return IsEditMode() ? Modify() : Add();
}

// The name and limit are checked before the duplicate-address test and the probe. This spares the
// probe when the add is bound to fail.
bool CIpCameraPage::Add() {
    if (!CheckAddName()) {
        return false;
    }
    CameraRecord cam{};
    FillRecord(cam);
    if (m_bMaker) {
        std::snprintf(cam.company, sizeof cam.company, "%s", kMakerCompany);
    }
    const std::string ip = m_pIp->text().trimmed().toStdString();
    // The stored port is ParsePort's number written back as text, not the typed text.
    const std::string port = std::to_string(ParsePort(m_pPort->text().trimmed().toStdString()));
    std::snprintf(cam.ip, sizeof cam.ip, "%s", ip.c_str());
    std::snprintf(cam.onvifport, sizeof cam.onvifport, "%s", port.c_str());
    int other = 0;
    // Refused when another camera has the same address and port, and the prompt shows the port.
    if (DbFindCameraByIpPort(cam.ip, cam.onvifport, &other) == 0 && other > 0) {
        return Refuse(QStringLiteral("%1(%2%3)")
                          .arg(PromptText(200000, "The IP has exist."), PromptText(200003, "Port:"),
                               QString::fromStdString(port)));
    }
    ProbeRequest request;
    request.ip = ip;
    request.port = port;
    request.user = cam.username;
    request.password = cam.password;
    // The maker probe asks for the model, which picks the uuid below. Other cameras query
    // capabilities first and store the uuid "networkcamera".
    request.capabilitiesFirst = !m_bMaker;
    request.readNetwork = true;
    request.askModel = m_bMaker;
    ProbeResult result;
    if (!Probe(this, request, result)) {
        return Refuse(PromptText(400003, "Failed.Please check IP,username or password."));
    }
    // The probed netmask is kept in the camera's comment column.
    std::snprintf(cam.comment, sizeof cam.comment, "%s", result.netmask.c_str());
    std::snprintf(cam.uuid, sizeof cam.uuid, "%s",
                  m_bMaker ? MakerUuidOf(result.model).c_str() : "networkcamera");
    // The limit and the name may have changed while the probe ran.
    if (!CheckAddName()) {
        return false;
    }
    // On failure the fields stay as typed, so the user can apply again.
    if (AddCamera(cam, Name(), Memo(), Protocol(), result.liveUri, result.recordUri, SelectedGroupId()) !=
        0) {
        TraceA(1, "Add camera(%s) failed", cam.ip);
        return false;
    }
    ResetAfterAdd();
    return true;
}

bool CIpCameraPage::Modify() {
    // The stored row is read first, so the columns FillRecord and this method leave alone (uuid,
    // comment) keep their values.
    CameraRecord cam{};
    if (DbGetCameraById(m_nCameraId, &cam) != 0) {
        return false;
    }
    FillRecord(cam);
    if (m_bMaker) {
        std::snprintf(cam.company, sizeof cam.company, "%s", kMakerCompany);
    }
    const std::string ip = m_pIp->text().trimmed().toStdString();
    const std::string port = std::to_string(ParsePort(m_pPort->text().trimmed().toStdString()));
    std::snprintf(cam.ip, sizeof cam.ip, "%s", ip.c_str());
    std::snprintf(cam.onvifport, sizeof cam.onvifport, "%s", port.c_str());
    // Checked before the probe, so a refused name leaves every row as it was.
    if (!CheckModifiedName()) {
        return false;
    }
    ProbeRequest request;
    request.ip = ip;
    request.port = port;
    request.user = cam.username;
    request.password = cam.password;
    ProbeResult result;
    if (!Probe(this, request, result)) {
        return Refuse(PromptText(400003, "Failed.Please check IP,username or password."));
    }
    // Stored only after a successful probe: group, then both profiles with the probed URLs, then
    // the camera row, then the device name and memo.
    StoreModifyGroup();
    ProfileRecord live{};
    live.cameraid = m_nCameraId;
    std::snprintf(live.protocol, sizeof live.protocol, "%s", Protocol().c_str());
    std::snprintf(live.rtspurl, sizeof live.rtspurl, "%s", result.liveUri.c_str());
    DbUpdateLiveProfile(&live, 0);
    ProfileRecord record = live;
    std::snprintf(record.rtspurl, sizeof record.rtspurl, "%s", result.recordUri.c_str());
    DbUpdateRecordProfile(&record, 1);
    DbUpdateCamera(&cam);
    StoreModifiedName();
    return true;
}

}  // namespace devices
