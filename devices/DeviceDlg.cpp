/*
 * Shows a modal dialog with camera groups on the left and the cameras of the selected group on the
 * right, backed by the settings database. Group rows and camera rows keep their database ids in
 * their user data. Every command reads the selection from the lists, writes the database and then
 * refills the camera list, and group changes are also posted to the device message target. A mouse
 * filter on the camera list lets selected cameras be dragged onto a group row. The drag state
 * blocks group-selection handling until the drop, so the camera list keeps showing the group being
 * dragged from. The network row pushes a new address to an ONVIF camera and, on success, stores it
 * and probes the camera again for its stream URIs.
 */
#include "devices/DeviceDlg.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/controls/Prompt.h"
#include "core/controls/ReportListCtrl.h"
#include "core/db/Db.h"
#include "core/lang/GroupNames.h"
#include "core/lang/Language.h"
#include "core/log/Trace.h"
#include "core/messages/Messages.h"
#include "core/services/ShellServices.h"
#include "core/text/Utf8.h"
#include "devices/CameraProbe.h"
#include "devices/DeviceChecks.h"
#include "devices/DeviceGlobals.h"
#include "devices/DeviceOpeners.h"
#include "devices/DevicePage.h"
#include "devices/DeviceSheet.h"
#include "devices/DeviceStore.h"
#include "devices/NewGroupDlg.h"
#include "devices/ProbeRunner.h"
#include "devices/SearchDeviceDlg.h"
#include "onvif/NdOnvif.h"
#include "users/rights/UserRights.h"

namespace devices {
namespace {

// How long a drag must be held before a group row becomes its drop target.
constexpr quint64 kDragHoldMs = 120;

// Command ids of the toolbar actions. Each id is stored on its action as the cmdId property and in
// its object name, so kCmdAdd gives the action name cmd32796.
enum : int {
    kCmdSearch = 32772,
    kCmdAdd = 32796,
    kCmdModify = 32797,
    kCmdDelete = 32798,
    kCmdWeb = 32830,
};

// Packs an id into a row's user-data pointer; GroupIdOfRow and CameraIdOfRow cast it back to int.
void* IdData(int id) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

// Maps the camera's type code to the shown Type column text. Codes "0", "1" and "3" have their own
// prompts, and any other code falls through to the last one.
QString TypeText(const CameraRecord& row) {
    if (std::strcmp(row.type, "0") == 0) {
        return PromptText(900253, "ONVIF Device");
    }
    if (std::strcmp(row.type, "1") == 0) {
        return PromptText(900254, "RTSP Server");
    }
    if (std::strcmp(row.type, "3") == 0) {
        return PromptText(900255, "P2P Device");
    }
    return PromptText(900256, "Ostrilane Device");
}

// True for every type code except "1" and "3", so "0" and any unlisted code count as ONVIF.
// OnModifyNetwork refuses to send network settings to the other two kinds.
bool IsOnvifKind(const CameraRecord& row) {
    return std::strcmp(row.type, "1") != 0 && std::strcmp(row.type, "3") != 0;
}

}  // namespace

CDeviceDlg::CDeviceDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Device Manager"));
    setObjectName(QStringLiteral("devicesManager"));
    resize(900, 520);
    auto* top = new QVBoxLayout(this);
    m_pToolBar = new QToolBar(this);
    // The shown text is the prompt for the command id plus 800000, so kCmdAdd looks up prompt
    // 832796.
    auto addTool = [this](int id, const char* text) {
        // The button says what its tool-tip says.
        const QString shown = PromptText(id + 800000, text);
        QAction* a = m_pToolBar->addAction(shown);
        a->setProperty("cmdId", id);
        a->setObjectName(QStringLiteral("cmd%1").arg(id));
        a->setToolTip(shown);
        return a;
    };
    connect(addTool(kCmdSearch, "Search Device"), &QAction::triggered, this, &CDeviceDlg::OnSearchDevice);
    m_pToolBar->addSeparator();
    connect(addTool(kCmdAdd, "Add"), &QAction::triggered, this, &CDeviceDlg::OnAddDevice);
    connect(addTool(kCmdModify, "Modify"), &QAction::triggered, this, &CDeviceDlg::OnEditDevice);
    connect(addTool(kCmdDelete, "Delete"), &QAction::triggered, this, &CDeviceDlg::OnDeleteDevice);
    m_pToolBar->addSeparator();
    connect(addTool(kCmdWeb, "Browsing Web"), &QAction::triggered, this, &CDeviceDlg::OnBrowseWeb);
    top->addWidget(m_pToolBar);

    auto* body = new QHBoxLayout;
    // The group list has one column and allows a single selection. SelectedGroupRow and
    // OnDeleteGroup rely on that and read only the first selected row.
    m_pGroups = new CReportListCtrl(this);
    m_pGroups->setObjectName(QStringLiteral("groupList"));
    m_pGroups->setProperty("ctrlId", 1195);
    m_pGroups->InsertColumnEx(0, PromptText(900126, "Group"), Qt::AlignHCenter, 180);
    m_pGroups->SetFullRowSelect(true);
    m_pGroups->SetCellFocusColumn(1);
    m_pGroups->SetExtraRowHeight(6);
    m_pGroups->SetSingleSelection(true);
    m_pGroups->setFixedWidth(190);
    m_pGroups->setContextMenuPolicy(Qt::CustomContextMenu);
    body->addWidget(m_pGroups);

    // The camera list allows extended selection, so delete and drag act on every selected row. Its
    // viewport filter drives the drag onto a group.
    m_pDevices = new CReportListCtrl(this);
    m_pDevices->setObjectName(QStringLiteral("deviceList"));
    m_pDevices->setProperty("ctrlId", 1022);
    m_pDevices->InsertColumnEx(0, PromptText(600015, "Name"), Qt::AlignLeft, 180);
    m_pDevices->InsertColumnEx(1, PromptText(600010, "Address"), Qt::AlignLeft, 200);
    m_pDevices->InsertColumnEx(2, PromptText(600011, "Port"), Qt::AlignLeft, 40);
    m_pDevices->InsertColumnEx(3, PromptText(600016, "Model"), Qt::AlignLeft, 100);
    m_pDevices->InsertColumnEx(4, PromptText(600014, "Type"), Qt::AlignLeft, 120);
    m_pDevices->SetIpColumn(1);
    m_pDevices->SetFullRowSelect(true);
    m_pDevices->SetEmptyText(PromptText(900258, "There are no items yet"));
    m_pDevices->SetExtraRowHeight(6);
    m_pDevices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pDevices->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter sits on the viewport because that widget receives the mouse events over the rows.
    m_pDevices->viewport()->installEventFilter(this);
    body->addWidget(m_pDevices, 1);
    top->addLayout(body, 1);

    auto* net = new QHBoxLayout;
    m_pIp = new QLineEdit(this);
    m_pIp->setObjectName(QStringLiteral("netIp"));
    m_pNetmask = new QLineEdit(this);
    m_pNetmask->setObjectName(QStringLiteral("netMask"));
    m_pGateway = new QLineEdit(this);
    m_pGateway->setObjectName(QStringLiteral("netGateway"));
    m_pModify = new QPushButton(QStringLiteral("Modify"), this);
    m_pModify->setObjectName(QStringLiteral("netModify"));
    m_pModify->setProperty("ctrlId", 1123);
    net->addWidget(Caption(this, 1413, "IP:"));
    net->addWidget(m_pIp);
    net->addWidget(Caption(this, 1414, "Netmask:"));
    net->addWidget(m_pNetmask);
    net->addWidget(Caption(this, 1415, "Gateway:"));
    net->addWidget(m_pGateway);
    net->addWidget(m_pModify);
    top->addLayout(net);

    connect(m_pGroups, &QTreeWidget::itemSelectionChanged, this, &CDeviceDlg::OnGroupSelected);
    connect(m_pGroups, &QWidget::customContextMenuRequested, this, &CDeviceDlg::OnGroupMenu);
    // Double-clicking a group row starts an in-place rename.
    connect(m_pGroups, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { OnRenameGroup(); });
    // Fires for every item change. Only the one that follows OnRenameGroup, while m_bRenaming is
    // set, is taken as the edited name. The flag is cleared first so that the text writes inside
    // OnGroupRenamed cannot re-enter.
    connect(m_pGroups, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (m_bRenaming) {
            m_bRenaming = false;
            OnGroupRenamed(m_pGroups->indexOfTopLevelItem(item), item->text(0));
        }
    });
    connect(m_pDevices, &QTreeWidget::itemSelectionChanged, this, &CDeviceDlg::OnDeviceSelected);
    connect(m_pDevices, &QWidget::customContextMenuRequested, this, &CDeviceDlg::OnDeviceMenu);
    // With no group row selected, the shared selected-group index is reset to 0 before the edit
    // sheet opens. The camera list is then refilled for the row SelectedGroupRow reports.
    connect(m_pDevices, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (!m_bGroupSelected) {
            g_nSelectedGroup = 0;
        }
        const int id = CameraIdOfRow(m_pDevices->indexOfTopLevelItem(item));
        if (id > 0) {
            RunEditSheet(this, id, true);
            FillDevices(SelectedGroupRow());
        }
    });
    connect(m_pModify, &QPushButton::clicked, this, &CDeviceDlg::OnModifyNetwork);

    // Before any group exists the camera list stays empty and shows its empty text.
    FillGroups();
    if (m_pGroups->GetItemCount() > 0) {
        FillDevices(SelectedGroupRow());
    }
    // Starts disabled. The one-second timer re-checks it because the camera count, which is part
    // of the condition, changes without any text signal.
    m_pModify->setEnabled(false);
    Services().TranslateWindow(this, "DEVICEDLG");
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CDeviceDlg::UpdateModifyButton);
    timer->start(1000);
    for (QLineEdit* e : {m_pIp, m_pNetmask, m_pGateway}) {
        connect(e, &QLineEdit::textChanged, this, &CDeviceDlg::UpdateModifyButton);
    }
    // Set last so that OnGroupSelected ignores selection signals raised while the lists are first
    // filled.
    m_bInitialised = true;
}

// Rebuilds the group rows in database order. The array DbGetGroups allocates is freed here, and
// only when the call succeeded.
void CDeviceDlg::FillGroups() {
    m_pGroups->DeleteAllItems();
    GroupRecord* groups = nullptr;
    int count = 0;
    if (DbGetGroups(&groups, &count) == 0) {
        for (int i = 0; i < count; ++i) {
            // Row text is the shown name, which can differ from the stored name, cut to 128
            // characters.
            const int row = m_pGroups->InsertItemEx(
                i, ShownGroupName(groups[i].id, QString::fromUtf8(groups[i].name)).left(128));
            m_pGroups->SetItemUserData(row, IdData(groups[i].id));
        }
        delete[] groups;
    }
}

// Falls back to row 0 when nothing is selected, so commands act on the first group.
int CDeviceDlg::SelectedGroupRow() const {
    const int row = m_pGroups->GetNextSelectedItem(-1);
    return row >= 0 ? row : 0;
}

// Gives -1 for an invalid row, which FillDevices and the group commands treat as no group.
int CDeviceDlg::GroupIdOfRow(int row) const {
    return m_pGroups->IsValidIndex(row) ? int(reinterpret_cast<intptr_t>(m_pGroups->GetItemUserData(row)))
                                        : -1;
}

// Gives 0 for an invalid row; callers treat any id of 0 or less as no camera.
int CDeviceDlg::CameraIdOfRow(int row) const {
    return m_pDevices->IsValidIndex(row) ? int(reinterpret_cast<intptr_t>(m_pDevices->GetItemUserData(row)))
                                         : 0;
}

// Clears the camera list, then adds one row for each camera id of the group. Ids whose camera
// record cannot be read are skipped.
void CDeviceDlg::FillDevices(int groupRow) {
    m_pDevices->DeleteAllItems();
    // Row indices become stale once the list is rebuilt, so the row kept for OnModifyNetwork is
    // dropped too.
    m_nLastDeviceRow = -1;
    // A negative row means row 0. An invalid row gives group id -1, and the list then stays empty.
    const int groupId = GroupIdOfRow(groupRow < 0 ? 0 : groupRow);
    if (groupId < 0) {
        return;
    }
    int* ids = nullptr;
    int count = 0;
    if (DbGetGroupCameraIds(groupId, &ids, &count) != 0) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        CameraRecord row{};
        if (DbGetCameraById(ids[i], &row) != 0) {
            continue;
        }
        DeviceRecord device{};
        DbGetDeviceByCameraId(ids[i], &device);
        const int r = m_pDevices->InsertItemEx(m_pDevices->GetItemCount(), QString::fromUtf8(device.name));
        QString address = QString::fromUtf8(row.ip);
        QString port = QString::fromUtf8(row.onvifport);
        // For type "1" the Address column shows the profile's RTSP URL instead of the IP, and the
        // Port is blank. Type "3" keeps its IP and also shows no port.
        if (std::strcmp(row.type, "1") == 0) {
            ProfileRecord record{};
            record.cameraid = ids[i];
            DbGetRecordProfile(&record);
            address = QString::fromUtf8(record.rtspurl);
            port.clear();
        } else if (std::strcmp(row.type, "3") == 0) {
            port.clear();
        }
        m_pDevices->SetItemTextEx(r, 1, address);
        m_pDevices->SetItemTextEx(r, 2, port);
        // Cameras without a model of their own were stored as "Unknown".
        const bool unknown = std::strcmp(row.uuid, "Unknown") == 0;
        // The Model column shows the uuid field, with the stored "Unknown" replaced by its prompt
        // text.
        m_pDevices->SetItemTextEx(r, 3,
                                  unknown ? PromptText(900257, "Unknown") : QString::fromUtf8(row.uuid));
        m_pDevices->SetItemTextEx(r, 4, TypeText(row));
        m_pDevices->SetItemUserData(r, IdData(ids[i]));
    }
    delete[] ids;
}

// Records whether any group is selected even while starting up or dragging. The camera list is
// only refilled for a real selection outside those states.
void CDeviceDlg::OnGroupSelected() {
    const int row = m_pGroups->GetNextSelectedItem(-1);
    m_bGroupSelected = row >= 0;
    if (!m_bInitialised || m_bDragging || row < 0) {
        return;
    }
    g_nSelectedGroup = row;
    FillDevices(row);
}

// An empty selection leaves the IP fields as they are. A selected camera fills IP and Netmask from
// its record, whose comment field holds the netmask. The Gateway field is never filled from the
// record.
void CDeviceDlg::OnDeviceSelected() {
    const int row = m_pDevices->GetNextSelectedItem(-1);
    if (row < 0) {
        return;
    }
    // Remembered so that Modify still knows the camera after the selection is lost, for example
    // when focus moves to an edit field.
    m_nLastDeviceRow = row;
    CameraRecord cam{};
    if (DbGetCameraById(CameraIdOfRow(row), &cam) == 0) {
        m_pIp->setText(QString::fromUtf8(cam.ip));
        m_pNetmask->setText(QString::fromUtf8(cam.comment));
    }
}

// Enabled only when all three fields hold text and the camera list has at least one row.
void CDeviceDlg::UpdateModifyButton() {
    m_pModify->setEnabled(!m_pIp->text().isEmpty() && !m_pNetmask->text().isEmpty() &&
                          !m_pGateway->text().isEmpty() && m_pDevices->GetItemCount() > 0);
}

// With groups present but none selected, the add goes to group index 0. The prompt therefore
// appears only when there are no groups at all.
void CDeviceDlg::OnAddDevice() {
    if (CheckUserRights(this) == 0) {
        return;
    }
    if (m_pGroups->GetItemCount() > 0 && !m_bGroupSelected) {
        m_bGroupSelected = true;
        g_nSelectedGroup = 0;
    }
    if (!m_bGroupSelected) {
        ShowPrompt(this, PromptText(900150, "Please select a group first."));
        return;
    }
    RunAddSheet(this);
    FillDevices(SelectedGroupRow());
}

void CDeviceDlg::OnSearchDevice() {
    if (CheckUserRights(this) == 0) {
        return;
    }
    // Only the existence of a group is checked here, not a selection.
    if (m_pGroups->GetItemCount() == 0) {
        ShowPrompt(this, PromptText(900150, "Please select a group first."));
        return;
    }
    CSearchDeviceDlg dlg(this);
    dlg.exec();
    FillDevices(SelectedGroupRow());
}

// Edits only the first selected camera even when several are selected.
void CDeviceDlg::OnEditDevice() {
    if (CheckUserRights(this) == 0) {
        return;
    }
    const int row = m_pDevices->GetNextSelectedItem(-1);
    if (row < 0) {
        ShowPrompt(this, PromptText(300000, "Please select one item."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int id = CameraIdOfRow(row);
    QApplication::restoreOverrideCursor();
    RunEditSheet(this, id, true);
    FillDevices(SelectedGroupRow());
}

// Removes every selected camera after one confirmation, first from the database and then from the
// list. Group selection and the other rows are left as they are.
void CDeviceDlg::OnDeleteDevice() {
    if (CheckUserRights(this) == 0) {
        return;
    }
    if (m_pDevices->GetNextSelectedItem(-1) < 0) {
        ShowPrompt(this, PromptText(300000, "Please select one item."));
        return;
    }
    if (ShowPrompt(this, PromptText(300001, "Are you sure to delete these items?"), true) == 0) {
        return;
    }
    // A snapshot of the selection: rows go away while the loop runs.
    std::vector<int> ids;
    for (int row = m_pDevices->GetNextSelectedItem(-1); row >= 0;
         row = m_pDevices->GetNextSelectedItem(row)) {
        if (const int id = CameraIdOfRow(row); id > 0) {
            ids.push_back(id);
        }
    }
    for (int id : ids) {
        DeleteCamera(id, false);
    }
    // Walks from the bottom so that deleting a row does not shift the indices of rows still to be
    // checked.
    for (int row = m_pDevices->GetItemCount() - 1; row >= 0; --row) {
        if (std::find(ids.begin(), ids.end(), CameraIdOfRow(row)) != ids.end()) {
            m_pDevices->DeleteItemEx(row);
        }
    }
    // The fields showed the deleted selection, and the remembered row would point at a different
    // camera now.
    m_pIp->clear();
    m_pNetmask->clear();
    m_nLastDeviceRow = -1;
}

// Needs no rights check, unlike the other camera commands.
void CDeviceDlg::OnBrowseWeb() {
    const int row = m_pDevices->GetNextSelectedItem(-1);
    if (row < 0) {
        ShowPrompt(this, PromptText(300000, "Please select one item."));
        return;
    }
    OpenCameraWebPage(CameraIdOfRow(row));
}

// Checks rights, that all three fields are filled, that a camera is selected or remembered, that
// each field is well formed and that the camera is an ONVIF kind, in that order. A failed field
// check shows its prompt. Only after all of them does the request run.
void CDeviceDlg::OnModifyNetwork() {
    if (CheckUserRights(this) == 0) {
        return;
    }
    const std::string ip = m_pIp->text().trimmed().toStdString();
    const std::string mask = m_pNetmask->text().trimmed().toStdString();
    const std::string gateway = m_pGateway->text().trimmed().toStdString();
    if (ip.empty() || mask.empty() || gateway.empty()) {
        return;
    }
    // Without a selection, the row last chosen is used; it is -1 after a refill or a delete, and
    // then the lookup below fails.
    int row = m_pDevices->GetNextSelectedItem(-1);
    if (row < 0) {
        row = m_nLastDeviceRow;
    }
    CameraRecord cam{};
    if (CameraIdOfRow(row) <= 0 || DbGetCameraById(CameraIdOfRow(row), &cam) != 0) {
        return;
    }
    if (!IsValidIpAddress(ip)) {
        ShowPrompt(this, PromptText(900147, "The IP address is invalid."));
        return;
    }
    if (!IsDottedQuad(mask)) {
        ShowPrompt(this, PromptText(900148, "Netmask is invalid."));
        return;
    }
    if (!IsDottedQuad(gateway)) {
        ShowPrompt(this, PromptText(900149, "Gateway is invalid."));
        return;
    }
    if (!IsOnvifKind(cam)) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    Network net{};
    std::snprintf(net.address, sizeof net.address, "%s", ip.c_str());
    std::snprintf(net.netmask, sizeof net.netmask, "%s", mask.c_str());
    std::snprintf(net.gateway, sizeof net.gateway, "%s", gateway.c_str());
    // The one gateway field fills both gateway slots of the request.
    std::snprintf(net.gateway2, sizeof net.gateway2, "%s", gateway.c_str());
    // The request goes to the camera's current address and ONVIF port with its stored credentials,
    // copied out of cam first. The captured strings stay alive while the probe runs the lambda.
    const std::string address = DeviceServiceAddress(cam.ip, cam.onvifport);
    const std::string user = cam.username;
    const std::string password = cam.password;
    int rc = -1;
    // RunProbe returning false is treated like a failed SetNetwork call: nothing is stored.
    const bool finished = RunProbe(this, QStringLiteral("Changing the network settings..."), [&]() {
        CDeviceMgr device(address.c_str(), user.c_str(), password.c_str());
        rc = device.SetNetwork(&net);
    });
    if (!finished || rc != 0) {
        TraceA(1, "Modify camera ip(%s) to ip(%s) Failed!!", cam.ip, ip.c_str());
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    // The database is written only after the camera accepted the change. The camera's old address
    // stays in the database if the request failed.
    std::snprintf(cam.ip, sizeof cam.ip, "%s", ip.c_str());
    // The netmask is kept with the camera too, so the form shows what the camera now has.
    std::snprintf(cam.comment, sizeof cam.comment, "%s", mask.c_str());
    DbUpdateCamera(&cam);
    DbSetCameraComment(cam.id, cam.comment);
    m_pDevices->SetItemTextEx(row, 1, QString::fromStdString(ip));
    // Must follow DbUpdateCamera: RefreshStreamUris reads the camera back from the database and so
    // probes the new IP.
    RefreshStreamUris(cam.id);
    ShowPrompt(this, PromptText(300002, "Successfully."));
}

// Probes the camera at its stored address and writes the live URI to profile 1 and the record URI
// to profile 0. If the probe does not finish or fails, the stored URIs are kept and no prompt is
// shown.
void CDeviceDlg::RefreshStreamUris(int cameraId) {
    CameraRecord cam{};
    if (DbGetCameraById(cameraId, &cam) != 0) {
        return;
    }
    ProbeRequest request;
    request.ip = cam.ip;
    request.port = cam.onvifport;
    request.user = cam.username;
    request.password = cam.password;
    ProbeResult result;
    int rc = -1;
    if (!RunProbe(this, QStringLiteral("Connecting to the camera..."),
                  [&]() { rc = ProbeCamera(request, &result); }) ||
        rc != 0) {
        return;
    }
    DbUpdateProfileRtspUrl(cameraId, 1, result.liveUri.c_str());
    DbUpdateProfileRtspUrl(cameraId, 0, result.recordUri.c_str());
}

// ---- groups ----------------------------------------------------------------------------------

void CDeviceDlg::OnAddGroup() {
    // Refuses when the list already has kMaxGroups rows, and when the cut name or the typed text
    // matches any group's stored or shown name. Only then does it insert the group, add its row
    // and post UWM_GROUP_ADDED with the new id.
    if (CheckUserRights(this) == 0) {
        return;
    }
    if (m_pGroups->GetItemCount() >= kMaxGroups) {
        TraceA(1, "Group count can not be more than 10.Add new group failed.");
        ShowPrompt(this, PromptText(900152, "Group count can not be more than 10"));
        return;
    }
    CNewGroupDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted) {
        return;
    }
    // The database gets the name cut to kNameBytes, while the new list row shows the typed text.
    const std::string name = Utf8Cut(dlg.m_strName.toStdString(), kNameBytes);
    GroupRecord* groups = nullptr;
    int count = 0;
    bool clash = false;
    if (DbGetGroups(&groups, &count) == 0) {
        for (int i = 0; i < count; ++i) {
            clash = clash || name == groups[i].name ||
                    dlg.m_strName == ShownGroupName(groups[i].id, QString::fromUtf8(groups[i].name));
        }
        delete[] groups;
    }
    if (clash) {
        ShowPrompt(this, PromptText(900145, "The group name has exit."));
        return;
    }
    int id = 0;
    // An insert that reports success but gives an id of 0 or less is also treated as failure, with
    // no row added.
    if (DbInsertGroup(name.c_str(), &id) != 0 || id <= 0) {
        TraceA(1, "Add New Group(%s) Failed", name.c_str());
        return;
    }
    const int row = m_pGroups->InsertItemEx(m_pGroups->GetItemCount(), dlg.m_strName);
    m_pGroups->SetItemUserData(row, IdData(id));
    PostUwm(DeviceMessageTarget(), UWM_GROUP_ADDED, 1, id);
}

// Deletes every camera of the selected group, then the group itself. It tells the main window,
// removes the row and selects the row above it. Deleting row 2 selects row 1, and deleting row 0
// selects the new row 0 if any group is left.
void CDeviceDlg::OnDeleteGroup() {
    if (CheckUserRights(this) == 0) {
        return;
    }
    const int row = m_pGroups->GetNextSelectedItem(-1);
    const int groupId = GroupIdOfRow(row);
    if (row < 0 || groupId < 0) {
        return;
    }
    if (ShowPrompt(this, PromptText(900127, "Are you sure to delete the group?"), true) == 0) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int* ids = nullptr;
    int count = 0;
    // If the camera ids cannot be read, no camera is deleted but the group still is.
    if (DbGetGroupCameraIds(groupId, &ids, &count) == 0) {
        for (int i = 0; i < count; ++i) {
            DeviceRecord device{};
            DbGetDeviceByCameraId(ids[i], &device);
            TraceA(1, "=========DeleteGroup Action=========Delete Groupid:%d  camera name:%s", groupId,
                   device.name);
            DeleteCamera(ids[i], true);
        }
        delete[] ids;
    }
    // The group's name is kept by the delete so the log row written afterwards can name it.
    DbDeleteGroup(groupId, nullptr);
    // Posted before the row goes away so the message carries the id read from that row.
    PostUwm(DeviceMessageTarget(), UWM_GROUP_DELETED, 1, groupId);
    m_pGroups->DeleteItemEx(row);
    m_pDevices->DeleteAllItems();
    m_pIp->clear();
    m_pNetmask->clear();
    const int next = row > 0 ? row - 1 : 0;
    if (m_pGroups->IsValidIndex(next)) {
        m_pGroups->SetItemSelected(next, true);
    }
    QApplication::restoreOverrideCursor();
}

// Makes the selected row editable with signals blocked, then arms m_bRenaming. The editor's commit
// therefore reaches OnGroupRenamed through the itemChanged handler.
void CDeviceDlg::OnRenameGroup() {
    if (CheckUserRights(this) == 0) {
        return;
    }
    const int row = m_pGroups->GetNextSelectedItem(-1);
    if (row < 0) {
        return;
    }
    QTreeWidgetItem* item = m_pGroups->topLevelItem(row);
    {
        // A flag change is reported as an item change too: only the editor's commit counts.
        QSignalBlocker block(m_pGroups);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    m_bRenaming = true;
    m_pGroups->editItem(item, 0);
}

// Turns the row read-only again and puts back the shown stored name. The typed text is applied
// only when it is non-empty, differs from the stored name and matches no other group's stored or
// shown name. The blocker created before the first text write stays active to the end, so no later
// write re-enters through itemChanged.
void CDeviceDlg::OnGroupRenamed(int row, const QString& text) {
    QTreeWidgetItem* item = m_pGroups->topLevelItem(row);
    const int id = GroupIdOfRow(row);
    if (item == nullptr || id < 0) {
        return;
    }
    {
        QSignalBlocker block(m_pGroups);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    GroupRecord stored{};
    DbGetGroupById(id, &stored);
    const std::string name = Utf8Cut(text.toStdString(), kNameBytes);
    const QString shown = ShownGroupName(id, QString::fromUtf8(stored.name));
    // The list keeps its own text until the rename is accepted.
    QSignalBlocker block(m_pGroups);
    m_pGroups->SetItemTextEx(row, 0, shown);
    // An empty entry or an unchanged name leaves the shown stored name in place without a message.
    if (text.isEmpty() || name == stored.name) {
        return;
    }
    GroupRecord* groups = nullptr;
    int count = 0;
    bool clash = false;
    if (DbGetGroups(&groups, &count) == 0) {
        // The group's own record is skipped, so typing its current shown name does not count as a
        // clash.
        for (int i = 0; i < count; ++i) {
            clash = clash || (groups[i].id != id &&
                              (name == groups[i].name ||
                               text == ShownGroupName(groups[i].id, QString::fromUtf8(groups[i].name))));
        }
        delete[] groups;
    }
    if (clash) {
        ShowPrompt(this, PromptText(900145, "The group name has exit."));
        return;
    }
    m_pGroups->SetItemTextEx(row, 0, text);
    DbRenameGroup(id, name.c_str());
    PostUwm(DeviceMessageTarget(), UWM_GROUP_RENAMED, 1, id);
}

// ---- menus -----------------------------------------------------------------------------------

void CDeviceDlg::OnDeviceMenu(const QPoint& pos) {
    // No menu is shown over empty space in the camera list.
    if (m_pDevices->itemAt(pos) == nullptr) {
        return;
    }
    QMenu menu(this);
    QAction* search = menu.addAction(QStringLiteral("&Search Device"));
    QAction* add = menu.addAction(QStringLiteral("&Add Device"));
    QAction* edit = menu.addAction(QStringLiteral("&Edit Device"));
    QAction* del = menu.addAction(QStringLiteral("&Delete Device"));
    menu.addSeparator();
    QAction* web = menu.addAction(QStringLiteral("&Browsing Web"));
    // These ids let TranslateMenu find each entry's translated text.
    search->setProperty("cmdId", 32825);
    add->setProperty("cmdId", 32826);
    edit->setProperty("cmdId", 32827);
    del->setProperty("cmdId", 32828);
    web->setProperty("cmdId", 32829);
    TranslateMenu(&menu, QStringLiteral("DEVICEPOPMENU"));
    QAction* chosen = menu.exec(m_pDevices->viewport()->mapToGlobal(pos));
    if (chosen == search) {
        OnSearchDevice();
    } else if (chosen == add) {
        OnAddDevice();
    } else if (chosen == edit) {
        OnEditDevice();
    } else if (chosen == del) {
        OnDeleteDevice();
    } else if (chosen == web) {
        OnBrowseWeb();
    }
}

// Add is always offered. Delete and Rename are disabled when the click was not on a row, and both
// act on the selected group row.
void CDeviceDlg::OnGroupMenu(const QPoint& pos) {
    const bool onRow = m_pGroups->itemAt(pos) != nullptr;
    QMenu menu(this);
    QAction* add = menu.addAction(QStringLiteral("&Add"));
    QAction* del = menu.addAction(QStringLiteral("&Delete"));
    QAction* rename = menu.addAction(QStringLiteral("&Rename"));
    add->setProperty("cmdId", 32847);
    del->setProperty("cmdId", 32848);
    rename->setProperty("cmdId", 32849);
    del->setEnabled(onRow);
    rename->setEnabled(onRow);
    TranslateMenu(&menu, QStringLiteral("CAMERAGROUP"));
    QAction* chosen = menu.exec(m_pGroups->viewport()->mapToGlobal(pos));
    if (chosen == add) {
        OnAddGroup();
    } else if (chosen == del) {
        OnDeleteGroup();
    } else if (chosen == rename) {
        OnRenameGroup();
    }
}

// ---- dragging cameras onto a group -----------------------------------------------------------

bool CDeviceDlg::eventFilter(QObject* watched, QEvent* e) {
    // Only the camera viewport is handled here; events for any other watched object go to the base
    // class.
    if (watched != m_pDevices->viewport()) {
        return QDialog::eventFilter(watched, e);
    }
    switch (e->type()) {
        // Remembers where the press happened and which group row was selected, so a cancelled drop
        // can restore that row.
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                m_dragStart = me->position().toPoint();
                m_nDragGroupRow = m_pGroups->GetNextSelectedItem(-1);
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            // A drag starts only while the left button is held, after the cursor has moved at
            // least the platform drag distance and with at least one camera selected.
            if ((me->buttons() & Qt::LeftButton) != 0 && !m_bDragging &&
                (me->position().toPoint() - m_dragStart).manhattanLength() >=
                    QApplication::startDragDistance() &&
                m_pDevices->GetSelectedCount() > 0) {
                m_bDragging = true;
                // Event timestamps are in milliseconds. With a start at 1000, the drop row follows
                // the cursor from a move stamped 1120 onward.
                m_nDragStartMs = me->timestamp();
                m_nDropRow = -1;
            }
            if (m_bDragging) {
                // A short flick is not a drag: no drop target until the hold has lasted.
                if (me->timestamp() - m_nDragStartMs >= kDragHoldMs) {
                    ShowDropRow(me->globalPosition().toPoint());
                }
                return true;  // no rubber-band selection while dragging
            }
            break;
        }
        // Swallowed only when a drag was running; a normal click release falls through to the
        // list.
        case QEvent::MouseButtonRelease: {
            if (!m_bDragging) {
                break;
            }
            m_pDevices->viewport()->unsetCursor();
            // The drag state is cleared before the move so that the selection changes made by
            // MoveSelectedCameras are not treated as drag feedback.
            const int dropRow = m_nDropRow;
            const int fromRow = m_nDragGroupRow;
            m_bDragging = false;
            m_nDragGroupRow = -1;
            m_nDropRow = -1;
            // Dropping on the group the drag began from, or outside any group row, changes nothing
            // in the database.
            if (dropRow >= 0 && dropRow != fromRow) {
                MoveSelectedCameras(dropRow);
            } else {
                // The list still shows the group the drag started from: show that row selected.
                QSignalBlocker block(m_pGroups);
                m_pGroups->clearSelection();
                if (fromRow >= 0) {
                    m_pGroups->SetItemSelected(fromRow, true);
                }
            }
            return true;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, e);
}

// Maps the cursor into the group viewport and selects the row under it, with signals blocked. The
// cursor shows forbidden outside that viewport.
void CDeviceDlg::ShowDropRow(QPoint global) {
    const QPoint local = m_pGroups->viewport()->mapFromGlobal(global);
    const bool over = m_pGroups->viewport()->rect().contains(local);
    QTreeWidgetItem* target = over ? m_pGroups->itemAt(local) : nullptr;
    m_pDevices->viewport()->setCursor(over ? Qt::ArrowCursor : Qt::ForbiddenCursor);
    // -1 when not over a group row, so a release there cancels the move.
    const int row = target != nullptr ? m_pGroups->indexOfTopLevelItem(target) : -1;
    if (row >= 0 && row != m_nDropRow) {
        // The selection handler ignores changes while a drag runs, so the camera list stays.
        QSignalBlocker block(m_pGroups);
        m_pGroups->clearSelection();
        m_pGroups->SetItemSelected(row, true);
        m_pGroups->setCurrentItem(target);
        m_pGroups->viewport()->update();
    }
    m_nDropRow = row;
}

// Moves the selected cameras into the group of the row, then shows that group. Each moved camera
// is reported as UWM_DEVICE_MODIFIED.
void CDeviceDlg::MoveSelectedCameras(int groupRow) {
    const int groupId = GroupIdOfRow(groupRow);
    std::vector<int> ids;
    for (int row = m_pDevices->GetNextSelectedItem(-1); row >= 0;
         row = m_pDevices->GetNextSelectedItem(row)) {
        if (const int id = CameraIdOfRow(row); id > 0) {
            ids.push_back(id);
        }
    }
    for (int id : ids) {
        int item = 0;
        // A camera with no group entry gets one inserted. An existing entry is updated, and moves
        // to the group with id 0 always go through the update.
        if (groupId != 0 && DbFindGroupItemByCamera(id, &item) != 0) {
            DbInsertGroupItem(id, groupId);
        } else {
            DbUpdateGroupItem(id, groupId);
        }
        PostUwm(DeviceMessageTarget(), UWM_DEVICE_MODIFIED, 1, id);
    }
    // The selection is set with signals blocked, so the camera list is refilled here directly
    // rather than by OnGroupSelected.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        QSignalBlocker block(m_pGroups);
        m_pGroups->clearSelection();
        m_pGroups->SetItemSelected(groupRow, true);
    }
    g_nSelectedGroup = groupRow;
    FillDevices(groupRow);
    QApplication::restoreOverrideCursor();
}

}  // namespace devices
