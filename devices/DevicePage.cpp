/*
 * Shared base of the device pages, which turns the globals into an add or an edit and the fields
 * into record strings. OnInitDialog builds the common form once, then reads the globals to choose
 * add or edit mode. It fills the group and stream combos and loads the camera, profile and device
 * rows, or falls back to the subclass's add defaults. OnApply runs the rights and length checks
 * before the subclass's ApplyPage. The UTF-8 getters, FillRecord and the name and group helpers
 * turn the fields into the strings and calls the subclasses' add and modify sequences store. A
 * masked placeholder stands for the stored password until the user types.
 */
#include "devices/DevicePage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>

#include "core/controls/Edits.h"
#include "core/controls/LengthLimit.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/lang/GroupNames.h"
#include "core/services/ShellServices.h"
#include "core/text/Utf8.h"
#include "devices/DeviceChecks.h"
#include "devices/DeviceGlobals.h"
#include "devices/DeviceStore.h"
#include "users/rights/UserRights.h"

namespace devices {
namespace {

// Bytes a user name, password or company keeps (its column holds 64 with the terminator).
constexpr int kColumnBytes = 63;

// Shown in place of a stored password; never a real one. The password edit shows it as dots;
// plain ASCII, it fits every password field's limit (the P2P page's 15 bytes among them).
const QString kMask = QStringLiteral("********");

std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

}  // namespace

CNoQuoteEdit* MakeEdit(QWidget* parent, const char* objectName, int maxChars, int maxBytes) {
    auto* e = new CNoQuoteEdit(parent);
    e->setObjectName(QString::fromLatin1(objectName));
    LimitLength(e, maxChars, maxBytes);
    return e;
}

// The id is carried in the "ctrlId" property, the same property every field gets in Build.
QLabel* Caption(QWidget* parent, unsigned id, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setProperty("ctrlId", id);
    return l;
}

CDevicePage::CDevicePage(int index, const char* cameraType, const char* section, QWidget* parent)
    : QWidget(parent), m_nIndex(index), m_szType(cameraType), m_szSection(section) {}

// Runs from OnInitDialog rather than the constructor, so the virtual BuildAddressRows and
// HasStreamMode reach the subclass. m_bBuilt makes a second OnInitDialog reuse the rows instead of
// adding them again.
void CDevicePage::Build() {
    if (m_bBuilt) {
        return;
    }
    m_bBuilt = true;
    auto* form = new QFormLayout(this);
    // The name edit gets no byte limit. Its UTF-8 is cut to the column's size when it is stored
    // (Utf8CopyCut, or Utf8Cut for lookups).
    m_pName = MakeEdit(this, "name", 63);
    m_pName->setProperty("ctrlId", 1057);
    form->addRow(Caption(this, 1401, "Name*:"), m_pName);
    BuildAddressRows(form);
    m_pUser = MakeEdit(this, "user", 63, kColumnBytes);
    m_pUser->setProperty("ctrlId", 1108);
    form->addRow(Caption(this, 1402, "User Name:"), m_pUser);
    // The password is limited to 32 characters but also to 63 bytes, the size its column holds.
    m_pPassword = MakeEdit(this, "password", 32, kColumnBytes);
    m_pPassword->setProperty("ctrlId", 1111);
    m_pPassword->setEchoMode(QLineEdit::Password);
    form->addRow(Caption(this, 1403, "Password:"), m_pPassword);
    m_pCompany = MakeEdit(this, "company", 63, kColumnBytes);
    m_pCompany->setProperty("ctrlId", 1101);
    form->addRow(Caption(this, 1404, "Company:"), m_pCompany);
    if (HasStreamMode()) {
        m_pStreamMode = new QComboBox(this);
        m_pStreamMode->setObjectName(QStringLiteral("streamMode"));
        m_pStreamMode->setProperty("ctrlId", 1180);
        form->addRow(Caption(this, 1405, "Stream:"), m_pStreamMode);
    }
    m_pGroup = new QComboBox(this);
    m_pGroup->setObjectName(QStringLiteral("group"));
    m_pGroup->setProperty("ctrlId", 1199);
    form->addRow(Caption(this, 1406, "Group:"), m_pGroup);
    auto* row = new QHBoxLayout;
    m_pEnable = new QCheckBox(QStringLiteral("Enable"), this);
    m_pEnable->setObjectName(QStringLiteral("enable"));
    m_pEnable->setProperty("ctrlId", 1119);
    m_pUdp = new QRadioButton(QStringLiteral("UDP"), this);
    m_pUdp->setObjectName(QStringLiteral("udp"));
    m_pUdp->setProperty("ctrlId", 1117);
    m_pTcp = new QRadioButton(QStringLiteral("TCP"), this);
    m_pTcp->setObjectName(QStringLiteral("tcp"));
    m_pTcp->setProperty("ctrlId", 1118);
    // The button group makes the radios exclusive (ids 0 UDP, 1 TCP). Protocol reads only m_pTcp,
    // so anything but TCP counts as "0".
    auto* radios = new QButtonGroup(this);
    radios->addButton(m_pUdp, 0);
    radios->addButton(m_pTcp, 1);
    row->addWidget(m_pEnable);
    row->addWidget(m_pUdp);
    row->addWidget(m_pTcp);
    row->addStretch();
    form->addRow(QString(), row);
    m_pMemo = MakeEdit(this, "memo", 255);
    m_pMemo->setProperty("ctrlId", 1115);
    form->addRow(Caption(this, 1407, "Memo:"), m_pMemo);

    // Runs after BuildAddressRows, so the subclass's address edits are connected too. textEdited
    // fires only on user input, not on setText, so loading a camera does not mark the page
    // modified.
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        connect(e, &QLineEdit::textEdited, this, [this]() { m_bModified = true; });
    }
    // Once cleared, the mask flag stays false, and Password returns whatever the edit holds from
    // then on.
    connect(m_pPassword, &QLineEdit::textEdited, this, [this]() {
        if (m_bPasswordMasked) {
            // The first key replaces the placeholder: the user types a new password.
            m_bPasswordMasked = false;
        }
    });
    // clicked rather than toggled, so the setChecked calls of loading and defaults leave
    // m_bModified alone.
    connect(m_pEnable, &QCheckBox::clicked, this, [this]() { m_bModified = true; });
    connect(m_pUdp, &QRadioButton::clicked, this, [this]() { m_bModified = true; });
    connect(m_pTcp, &QRadioButton::clicked, this, [this]() { m_bModified = true; });
}

// An empty stored password shows an empty, unmasked edit, so Password returns the typed text. A
// non-empty one shows kMask, and Password returns the stored value until a key is typed.
void CDevicePage::SetPasswordText(const std::string& stored) {
    m_strStoredPassword = stored;
    m_bPasswordMasked = !stored.empty();
    m_pPassword->setText(m_bPasswordMasked ? kMask : QString());
}

void CDevicePage::OnInitDialog() {
    Build();
    m_nLoadedGroup = -1;
    // The page's mode is 0 for add and 1 for edit; only edit mode takes the camera id from the
    // globals.
    m_nMode = g_bAddDevice != 0 ? 0 : 1;
    m_nCameraId = m_nMode == 1 ? g_nEditCameraId : 0;
    if (m_pStreamMode != nullptr) {
        m_pStreamMode->clear();
        m_pStreamMode->addItem(PromptText(900003, "Primary Stream"));
        m_pStreamMode->addItem(PromptText(900004, "Secondary Stream"));
        m_pStreamMode->addItem(PromptText(900005, "Automatch"));
        // Row 2 is Automatch, the add default and the fallback for an out-of-range stored mode.
        m_pStreamMode->setCurrentIndex(2);
    }
    m_pGroup->clear();
    GroupRecord* groups = nullptr;
    int count = 0;
    // Each item's data is the group id, which SelectedGroupId reads back. The array DbGetGroups
    // returns is freed here with delete[].
    if (DbGetGroups(&groups, &count) == 0) {
        for (int i = 0; i < count; ++i) {
            m_pGroup->addItem(ShownGroupName(groups[i].id, QString::fromUtf8(groups[i].name)).left(128),
                              groups[i].id);
        }
        delete[] groups;
    }
    // m_nLoadedGroup becomes the camera's group only when that id is one of the combo's items.
    // Otherwise it stays -1, which StoreCameraGroup reads as "no group row".
    if (m_nMode == 1) {
        int groupId = -1;
        DbGetCameraGroupId(m_nCameraId, &groupId);
        const int at = m_pGroup->findData(groupId);
        if (at >= 0) {
            m_pGroup->setCurrentIndex(at);
            m_nLoadedGroup = groupId;
        }
    }
    // g_nSelectedGroup is a row index, not a group id. With 3 groups, a value of 5 selects row 0.
    if (m_nLoadedGroup == -1) {
        m_pGroup->setCurrentIndex(
            g_nSelectedGroup >= 0 && g_nSelectedGroup < m_pGroup->count() ? g_nSelectedGroup : 0);
    }
    CameraRecord row{};
    // An edit whose camera row cannot be read falls through to the add defaults while m_nMode
    // stays 1.
    if (m_nMode == 1 && DbGetCameraById(m_nCameraId, &row) == 0) {
        LoadAddress(row);
        m_pUser->setText(QString::fromUtf8(row.username));
        SetPasswordText(row.password);
        m_pCompany->setText(QString::fromUtf8(row.company));
        // Any status text other than "0", an empty one included, checks Enable.
        m_pEnable->setChecked(std::string(row.status) != "0");
        if (m_pStreamMode != nullptr) {
            const int mode = std::atoi(row.streammode);
            // atoi gives 0 (Primary) for a non-numeric text. A number outside 0..2, such as 7,
            // shows Automatch.
            m_pStreamMode->setCurrentIndex(mode >= 0 && mode <= 2 ? mode : 2);
        }
        ProfileRecord live{};
        live.cameraid = m_nCameraId;
        // The live profile's protocol wins unless it is 0 or unreadable; then the record profile's
        // is used. Only 1 selects TCP.
        int protocol = DbGetLiveProfile(&live) == 0 ? std::atoi(live.protocol) : 0;
        if (protocol == 0) {
            ProfileRecord record{};
            record.cameraid = m_nCameraId;
            if (DbGetRecordProfile(&record) == 0) {
                protocol = std::atoi(record.protocol);
            }
        }
        (protocol == 1 ? m_pTcp : m_pUdp)->setChecked(true);
        DeviceRecord device{};
        // The result is ignored: the zero-initialised record leaves the name and memo empty when
        // there is no device row.
        DbGetDeviceByCameraId(m_nCameraId, &device);
        m_pName->setText(QString::fromUtf8(device.name));
        m_pMemo->setText(QString::fromUtf8(device.comment));
    } else {
        SetAddDefaults();
    }
    Services().TranslateWindow(this, m_szSection);
    // Cleared last, so nothing done during initialisation counts as a change.
    m_bModified = false;
}

// Order: rights, then the first line edit over its length limit, then the subclass's checks and
// store. Each refusal returns false and keeps the sheet open.
bool CDevicePage::OnApply() {
    if (CheckUserRights(this) == 0) {
        return false;
    }
    m_strPrevName = m_pName->text();
    // A text the program set (a stored one, under a limit since made smaller) is refused too.
    for (const QLineEdit* e : findChildren<QLineEdit*>()) {
        const QString refusal = LengthRefusal(e);
        if (!refusal.isEmpty()) {
            return Refuse(refusal);
        }
    }
    return ApplyPage();
}

bool CDevicePage::Refuse(const QString& text) {
    ShowPrompt(this, text);
    return false;
}

// An id RefusalText does not know shows an empty prompt.
bool CDevicePage::Refuse(int id) {
    return Refuse(RefusalText(id));
}

std::string CDevicePage::Name() const {
    return Utf8(m_pName->text());
}
std::string CDevicePage::Memo() const {
    return Utf8(m_pMemo->text());
}
std::string CDevicePage::Company() const {
    return Utf8(m_pCompany->text());
}
std::string CDevicePage::User() const {
    return Utf8(m_pUser->text());
}
std::string CDevicePage::Password() const {
    return m_bPasswordMasked ? m_strStoredPassword : Utf8(m_pPassword->text());
}
std::string CDevicePage::Status() const {
    return m_pEnable->isChecked() ? "1" : "0";
}
std::string CDevicePage::Protocol() const {
    return m_pTcp->isChecked() ? "1" : "0";
}
std::string CDevicePage::StreamMode() const {
    // Pages without a stream combo always store "0".
    return m_pStreamMode != nullptr ? std::to_string(m_pStreamMode->currentIndex()) : std::string("0");
}
int CDevicePage::SelectedGroupId() const {
    // -1 only when the combo has no rows; with no groups in the database, edits and adds pass -1
    // on.
    return m_pGroup->currentIndex() >= 0 ? m_pGroup->currentData().toInt() : -1;
}
int CDevicePage::SelectedGroupIndex() const {
    return m_pGroup->currentIndex();
}

// snprintf cuts each value to its buffer and always terminates it. Fields this does not set (ip,
// ports, uuid, comment) keep what rec already held.
void CDevicePage::FillRecord(CameraRecord& rec) const {
    rec.id = m_nCameraId;
    std::snprintf(rec.status, sizeof rec.status, "%s", Status().c_str());
    std::snprintf(rec.type, sizeof rec.type, "%s", m_szType);
    std::snprintf(rec.company, sizeof rec.company, "%s", Company().c_str());
    std::snprintf(rec.username, sizeof rec.username, "%s", User().c_str());
    std::snprintf(rec.password, sizeof rec.password, "%s", Password().c_str());
    std::snprintf(rec.streammode, sizeof rec.streammode, "%s", StreamMode().c_str());
}

// CheckName returns 0 or a refusal id; a non-zero id is shown, and false is returned.
bool CDevicePage::CheckAddName() {
    const int refusal = CheckName(Name(), true);
    return refusal == 0 ? true : Refuse(refusal);
}

// A disabled camera has its view index reset to 0. m_nLoadedGroup is then updated, so a second
// Apply on the same page compares against the group just stored.
void CDevicePage::StoreModifyGroup() {
    if (!m_pEnable->isChecked()) {
        DbSetCameraViewIndex(m_nCameraId, 0);
    }
    StoreCameraGroup(m_nCameraId, m_nLoadedGroup, SelectedGroupId(), SelectedGroupIndex());
    m_nLoadedGroup = SelectedGroupId();
}

// An unchanged name passes without any check. A name found on a different device is refused, and
// the field is reset to the stored name; a match on this camera's own device passes.
bool CDevicePage::CheckModifiedName() {
    DeviceRecord stored{};
    DbGetDeviceByCameraId(m_nCameraId, &stored);
    const std::string name = Name();
    if (name == stored.name) {
        return true;
    }
    if (NameHasForbiddenChar(name)) {
        return Refuse(400004);
    }
    int other = 0;
    if (!name.empty() && DbFindDeviceByName(Utf8Cut(name, kNameBytes).c_str(), &other) == 0 && other > 0 &&
        other != stored.id) {
        ShowPrompt(this, RefusalText(900058));
        m_pName->setText(QString::fromUtf8(stored.name));
        return false;
    }
    return true;
}

// Keyed by cameraid; both texts are cut on UTF-8 boundaries to their column sizes.
void CDevicePage::StoreModifiedName() {
    DeviceRecord device{};
    device.cameraid = m_nCameraId;
    Utf8CopyCut(device.name, sizeof device.name, Name());
    Utf8CopyCut(device.comment, sizeof device.comment, Memo());
    DbUpdateDevice(&device);
}

// The group combo keeps its selection, so consecutive adds go to the same group.
void CDevicePage::ResetAfterAdd() {
    m_pName->clear();
    m_pUser->clear();
    SetPasswordText(std::string());
    m_pCompany->clear();
    m_pMemo->clear();
    SetAddDefaults();
    if (m_pStreamMode != nullptr) {
        m_pStreamMode->setCurrentIndex(2);
    }
    m_bModified = false;
}

}  // namespace devices
