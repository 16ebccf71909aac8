/*
 * Runs the LAN search dialog. StartScan starts a discovery thread that stores its finds in m_found
 * under m_lock and then sets m_bScanDone. Meanwhile the progress timer on the GUI thread advances
 * the bar and, once the flag is set, takes the list over and builds one row per distinct address.
 * Each row carries a Row record whose user, password and group widgets sit in the list, and
 * cameras already stored are ticked and locked. OnOk checks the ticked unlocked rows, probes them
 * all on one RunProbe worker and stores each success with AddCamera.
 */
#include "devices/SearchDeviceDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/controls/ListVariants.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/lang/GroupNames.h"
#include "core/services/ShellServices.h"
#include "devices/CameraProbe.h"
#include "devices/DeviceChecks.h"
#include "devices/DeviceStore.h"
#include "devices/ProbeRunner.h"
#include "discovery/DiscoverDevices.h"
#include "os/FolderName.h"

namespace devices {
namespace {

// The probe target is shared between SetProbeTarget and each discovery worker. The worker copies
// it under the lock when it starts, so a change reaches only the next scan.
std::mutex g_targetLock;
std::string g_targetIp;
int g_targetPort = 0;

// Shown in place of a stored password of a known camera.
const QString kMask = QStringLiteral("\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf\u25cf");

}  // namespace

// The row's record: the in-place windows first, so the list can read it as its own record.
struct CSearchDeviceDlg::Row {
    // RowData casts the list's user data, which points at rec, straight back to Row; this depends
    // on rec staying the first member.
    InPlaceRowRecord rec;
    OvDeviceList device{};
    QComboBox* user = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* group = nullptr;
};

void CSearchDeviceDlg::SetProbeTarget(const std::string& ip, int port) {
    std::lock_guard<std::mutex> lock(g_targetLock);
    g_targetIp = ip;
    g_targetPort = port;
}

CSearchDeviceDlg::CSearchDeviceDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Search Device"));
    setObjectName(QStringLiteral("devicesSearch"));
    resize(940, 480);
    auto* top = new QVBoxLayout(this);
    m_pList = new CInPlaceListCtrl(this);
    m_pList->setObjectName(QStringLiteral("searchList"));
    m_pList->setProperty("ctrlId", 1025);
    // Column 0 holds "0" or "1" mirroring each row's tick, and SortRows uses it as a sort key.
    // Columns 4 to 6 host the row widgets, and column 1 shows the search-order index.
    m_pList->InsertColumnEx(0, QString(), Qt::AlignLeft, 20);
    m_pList->InsertColumnEx(1, PromptText(600017, "Index"), Qt::AlignLeft, 50);
    m_pList->InsertColumnEx(2, PromptText(600010, "Address"), Qt::AlignLeft, 120);
    m_pList->InsertColumnEx(3, PromptText(600011, "Port"), Qt::AlignLeft, 80);
    m_pList->InsertColumnEx(4, PromptText(600012, "User Name"), Qt::AlignLeft, 100);
    m_pList->InsertColumnEx(5, PromptText(600013, "Password"), Qt::AlignLeft, 120);
    m_pList->InsertColumnEx(6, PromptText(900126, "Group"), Qt::AlignLeft, 120);
    m_pList->InsertColumnEx(7, QStringLiteral("MAC"), Qt::AlignLeft, 120);
    m_pList->InsertColumnEx(8, PromptText(600016, "Model"), Qt::AlignLeft, 100);
    m_pList->SetNumberColumn(1);
    m_pList->SetIpColumn(2);
    m_pList->SetFullRowSelect(true);
    m_pList->SetRowHeight(24);
    top->addWidget(m_pList, 1);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    top->addWidget(m_pProgress);

    auto* row = new QHBoxLayout;
    m_pStop = new QPushButton(PromptText(900001, "Stop"), this);
    m_pStop->setObjectName(QStringLiteral("stop"));
    m_pSelectAll = new QPushButton(QStringLiteral("Select All"), this);
    m_pSelectAll->setObjectName(QStringLiteral("selectAll"));
    m_pClearAll = new QPushButton(QStringLiteral("Clear All"), this);
    m_pClearAll->setObjectName(QStringLiteral("clearAll"));
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName(QStringLiteral("allPassword"));
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pSetPassword = new QPushButton(QStringLiteral("Set Password"), this);
    m_pSetPassword->setObjectName(QStringLiteral("setPassword"));
    m_pTotals = new QLabel(this);
    m_pTotals->setObjectName(QStringLiteral("totals"));
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setObjectName(QStringLiteral("ok"));
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_pStop, m_pSelectAll, m_pClearAll, m_pPassword,
                                                      m_pSetPassword, m_pTotals}) {
        row->addWidget(w);
    }
    row->addStretch();
    row->addWidget(m_pOk);
    row->addWidget(m_pCancel);
    top->addLayout(row);
    m_pOk->setProperty("ctrlId", 1);
    m_pCancel->setProperty("ctrlId", 2);
    m_pStop->setProperty("ctrlId", 1027);
    m_pSelectAll->setProperty("ctrlId", 1028);
    m_pClearAll->setProperty("ctrlId", 1029);
    m_pPassword->setProperty("ctrlId", 1030);
    m_pSetPassword->setProperty("ctrlId", 1031);
    m_pTotals->setProperty("ctrlId", 1230);

    connect(m_pStop, &QPushButton::clicked, this, &CSearchDeviceDlg::OnStop);
    connect(m_pSelectAll, &QPushButton::clicked, this, &CSearchDeviceDlg::OnSelectAll);
    connect(m_pClearAll, &QPushButton::clicked, this, &CSearchDeviceDlg::OnClearAll);
    connect(m_pSetPassword, &QPushButton::clicked, this, &CSearchDeviceDlg::OnSetPassword);
    connect(m_pOk, &QPushButton::clicked, this, &CSearchDeviceDlg::OnOk);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Locked rows, which are stored cameras, cannot be unticked; the column 0 text follows the new
    // tick.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        const int r = m_pList->indexOfTopLevelItem(item);
        if (!IsRowLocked(r)) {
            m_pList->SetCheck(r, !m_pList->GetCheck(r));
            m_pList->SetItemTextEx(r, 0, m_pList->GetCheck(r) ? QStringLiteral("1") : QStringLiteral("0"));
        }
    });

    Services().TranslateWindow(this, "SEARCHDEVICEDLG");
    // The buttons stay disabled until the first scan finishes; the progress timer enables Stop
    // once the bar reaches 20.
    SetButtons(false);
    m_pTotals->clear();
    m_pStop->setEnabled(false);
    m_pProgressTimer = new QTimer(this);
    connect(m_pProgressTimer, &QTimer::timeout, this, &CSearchDeviceDlg::OnProgressTimer);
    m_pProgressTimer->start(500);
    auto* rowsTimer = new QTimer(this);
    // OnProgressTimer enables the bulk buttons when a scan ends, so this one-second check turns
    // them off again while the list is empty.
    connect(rowsTimer, &QTimer::timeout, this, [this]() {
        if (m_pList->GetItemCount() == 0) {
            m_pSetPassword->setEnabled(false);
            m_pSelectAll->setEnabled(false);
            m_pClearAll->setEnabled(false);
        }
    });
    rowsTimer->start(1000);
    // The first scan uses one round of 2 seconds; a rescan from OnStop uses two rounds of 5.
    StartScan(1, 2);
}

CSearchDeviceDlg::~CSearchDeviceDlg() {
    // The worker writes m_found and m_bScanDone through this, so it must end before the members
    // are destroyed.
    JoinWorker();
}

// Assigning to m_worker while it still holds a joinable thread calls std::terminate, so callers
// join first, as OnStop does before rescanning.
void CSearchDeviceDlg::StartScan(int rounds, int seconds) {
    m_bScanDone = false;
    m_worker = std::thread([this, rounds, seconds]() {
        std::string ip;
        int port = 0;
        {
            std::lock_guard<std::mutex> lock(g_targetLock);
            ip = g_targetIp;
            port = g_targetPort;
        }
        std::vector<OvDeviceList> found = discovery::DiscoverDevices(ip, port, rounds, seconds);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_found = std::move(found);
        }
        // The list is handed over under m_lock before the atomic flag is set, so a GUI tick that
        // sees the flag finds the complete list.
        m_bScanDone = true;
    });
}

void CSearchDeviceDlg::JoinWorker() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CSearchDeviceDlg::SetButtons(bool on) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_pOk, m_pCancel, m_pSelectAll, m_pSetPassword, m_pClearAll}) {
        w->setEnabled(on);
    }
}

void CSearchDeviceDlg::OnProgressTimer() {
    if (m_bScanDone) {
        m_pProgress->setValue(100);
        m_pProgressTimer->stop();
        SetButtons(true);
        m_pStop->setText(PromptText(900000, "Rescan"));
        m_pStop->setEnabled(true);
        m_bFinished = true;
        // m_bListed is already set once the list was built or Stop cut the wait short, so a scan's
        // results are listed at most once.
        if (!m_bListed) {
            std::vector<OvDeviceList> found;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                found.swap(m_found);
            }
            ListDevices(std::move(found));
        }
        return;
    }
    // The bar climbs without knowing how long the search takes: 0, 8, … 88, 96, then 98, where it
    // stays until the scan ends.
    m_pProgress->setValue(m_nProgress);
    if (m_nProgress < 90) {
        m_nProgress += 8;
    } else if (m_nProgress < 98) {
        m_nProgress += 2;
    }
    // Reached after the third tick (0, 8, 16, 24), about 1.5 s in at 500 ms ticks.
    if (m_nProgress >= 20) {
        m_pStop->setEnabled(true);
    }
}

CSearchDeviceDlg::Row* CSearchDeviceDlg::RowData(int row) const {
    return m_pList->IsValidIndex(row) ? static_cast<Row*>(m_pList->GetItemUserData(row)) : nullptr;
}

QWidget* CSearchDeviceDlg::RowWidget(int row, int column) const {
    Row* r = RowData(row);
    if (r == nullptr) {
        return nullptr;
    }
    // Column 4 gives the user combo, column 5 the password edit, and any other column the group
    // combo.
    return column == 4 ? static_cast<QWidget*>(r->user)
                       : (column == 5 ? static_cast<QWidget*>(r->password) : static_cast<QWidget*>(r->group));
}

bool CSearchDeviceDlg::IsRowLocked(int row) const {
    Row* r = RowData(row);
    // An invalid row counts as unlocked.
    return r != nullptr && r->rec.bLocked != 0;
}

// Builds the rows for one scan's results. Repeated addresses are dropped, with their count kept in
// m_nSkipped, and each remaining device is looked up by address and port among the stored cameras.
// The rows are then inserted with their widgets; the group list is read once and freed at the end.
void CSearchDeviceDlg::ListDevices(std::vector<OvDeviceList> devices) {
    std::vector<std::string> addresses;
    for (const OvDeviceList& d : devices) {
        addresses.emplace_back(d.address);
    }
    std::vector<bool> repeated;
    m_nSkipped = MarkRepeatedAddresses(addresses, repeated);
    GroupRecord* groups = nullptr;
    int groupCount = 0;
    // Without groups the group combos stay empty; their currentData is then invalid, and OnOk
    // reads group 0.
    if (DbGetGroups(&groups, &groupCount) != 0) {
        groups = nullptr;
        groupCount = 0;
    }
    struct Pending {
        std::unique_ptr<Row> row;
        int index;
        int cameraId;
    };
    std::vector<Pending> pending;
    int index = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (repeated[i]) {
            continue;
        }
        auto row = std::make_unique<Row>();
        row->device = devices[i];
        int cameraId = 0;
        const std::string port = std::to_string(devices[i].port);
        if (DbFindCameraByIpPort(devices[i].address, port.c_str(), &cameraId) != 0) {
            cameraId = 0;
        }
        // The index counts only the kept devices, in search order, so it still shows that order
        // after known cameras move up. For example, new A, known B and new C get 1, 2 and 3 and
        // are listed as B 2, A 1, C 3.
        pending.push_back({std::move(row), ++index, cameraId});
    }
    // Known cameras (ticked and locked) first; the order is otherwise the search's.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return (a.cameraId > 0) > (b.cameraId > 0); });
    for (Pending& p : pending) {
        Row* row = p.row.get();
        const OvDeviceList& d = row->device;
        const int r = m_pList->InsertItemEx(m_pList->GetItemCount(), QStringLiteral("0"));
        m_pList->SetItemTextEx(r, 1, QString::number(p.index));
        m_pList->SetItemTextEx(r, 2, QString::fromUtf8(d.address));
        m_pList->SetItemTextEx(r, 3, QString::number(d.port));
        m_pList->SetItemTextEx(r, 7, QString::fromUtf8(d.mac));
        // The model column falls back to text3 when the device reported no model; OnOk makes the
        // same choice when it fills uuid.
        m_pList->SetItemTextEx(r, 8, QString::fromUtf8(d.model[0] != '\0' ? d.model : d.text3));
        row->user = new QComboBox;
        row->user->setEditable(true);
        row->user->addItems({QStringLiteral("admin"), QStringLiteral("root"), QStringLiteral("operator")});
        row->user->setCurrentIndex(0);
        row->user->setProperty("ctrlId", 3001);
        row->password = new QLineEdit;
        row->password->setEchoMode(QLineEdit::Password);
        row->password->setProperty("ctrlId", 3002);
        row->group = new QComboBox;
        row->group->setProperty("ctrlId", 3003);
        for (int g = 0; g < groupCount; ++g) {
            row->group->addItem(ShownGroupName(groups[g].id, QString::fromUtf8(groups[g].name)),
                                groups[g].id);
        }
        row->group->setCurrentIndex(0);
        row->rec.pColumn4 = row->user;
        row->rec.pColumn5 = row->password;
        row->rec.pColumn6 = row->group;
        row->rec.pOwnerData = row;
        CameraRecord cam{};
        // A stored camera shows its stored user, a mask in place of any password, and its group.
        // Its widgets are disabled and the row is ticked and locked, so OnOk skips it.
        if (p.cameraId > 0 && DbGetCameraById(p.cameraId, &cam) == 0) {
            row->user->setEditText(QString::fromUtf8(cam.username));
            // A stored password is never shown.
            row->password->setText(cam.password[0] != '\0' ? kMask : QString());
            row->rec.bLocked = 1;
            row->user->setEnabled(false);
            row->password->setEnabled(false);
            row->group->setEnabled(false);
            m_pList->SetCheck(r, true);
            m_pList->SetItemTextEx(r, 0, QStringLiteral("1"));
            ++m_nKnown;
            int groupId = -1;
            DbGetCameraGroupId(p.cameraId, &groupId);
            // If the stored group id matches no combo entry, the first entry stays selected.
            const int at = row->group->findData(groupId);
            if (at >= 0) {
                row->group->setCurrentIndex(at);
            }
        }
        // The list keeps only a pointer to rec, while m_rows owns the Row; that is why OnStop
        // deletes the list's items before clearing m_rows.
        m_pList->SetItemUserData(r, &row->rec);
        ++m_nListed;
        m_rows.push_back(std::move(p.row));
    }
    // The group array from DbGetGroups is freed only after every combo has copied its names.
    delete[] groups;
    ShowTotals();
    m_bListed = true;
    m_pList->PlaceRowWindows();
    m_pList->scrollToTop();
}

void CSearchDeviceDlg::SortRows() {
    // Ticked rows first, and among them the ones still to add before the locked ones; the sort is
    // stable, so the order is otherwise kept.
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        // Column 0 briefly holds a sort key: 2 for ticked rows still to add, 1 for ticked locked
        // rows and 0 for unticked rows. For example, keys 0, 1, 2 sort as 2, 1, 0, which puts the
        // rows that failed in OnOk at the top.
        const bool ticked = m_pList->GetCheck(r);
        m_pList->SetItemTextEx(
            r, 0,
            !ticked ? QStringLiteral("0") : (IsRowLocked(r) ? QStringLiteral("1") : QStringLiteral("2")));
    }
    // The row windows are hidden during the sort and placed again afterwards, so they follow their
    // rows to the new positions.
    m_pList->HideRowWindows();
    m_pList->SortByText(0, false);
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        // The "0"/"1" tick mirror is restored after the sort.
        m_pList->SetItemTextEx(r, 0, m_pList->GetCheck(r) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    m_pList->PlaceRowWindows();
    m_pList->scrollToTop();
}

void CSearchDeviceDlg::ShowTotals() {
    // Total counts the listed rows; Added counts the locked ones, whether they were stored before
    // or added in OnOk.
    m_pTotals->setText(QStringLiteral("%1%2   %3%4")
                           .arg(PromptText(900122, "Total Device(s):"))
                           .arg(m_nListed)
                           .arg(PromptText(900123, "Added Device(s):"))
                           .arg(m_nKnown));
}

void CSearchDeviceDlg::OnStop() {
    // Acts as Stop while a scan runs and as Rescan once it has finished. Stop leaves the discovery
    // thread running; it is joined only at the next rescan or on destruction.
    if (!m_bFinished) {
        m_pProgress->setValue(100);
        m_pProgressTimer->stop();
        SetButtons(true);
        m_pStop->setText(PromptText(900000, "Rescan"));
        m_bFinished = true;
        m_bListed = true;  // the running search's results are not listed
        return;
    }
    m_pProgress->setValue(0);
    SetButtons(false);
    m_pStop->setText(PromptText(900001, "Stop"));
    m_pStop->setEnabled(false);
    m_bListed = false;
    m_bFinished = false;
    m_nProgress = 0;
    m_nSkipped = 0;
    m_nListed = 0;
    m_nKnown = 0;
    m_pTotals->clear();
    // Blocks the GUI thread until any stopped search has returned, before a new one is started.
    JoinWorker();
    // The list items are deleted before m_rows, whose Row records they point to.
    m_pList->DeleteAllItems();
    m_rows.clear();
    StartScan(2, 5);
    // A rescan ticks every 2000 ms, so its bar climbs four times more slowly than the first
    // scan's.
    m_pProgressTimer->start(2000);
}

// Locked rows are already ticked, so ticking every row leaves them unchanged.
void CSearchDeviceDlg::OnSelectAll() {
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        m_pList->SetCheck(r, true);
        m_pList->SetItemTextEx(r, 0, QStringLiteral("1"));
    }
}

void CSearchDeviceDlg::OnClearAll() {
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        if (!IsRowLocked(r)) {
            m_pList->SetCheck(r, false);
            m_pList->SetItemTextEx(r, 0, QStringLiteral("0"));
        }
    }
}

void CSearchDeviceDlg::OnSetPassword() {
    if (m_pList->GetItemCount() == 0) {
        return;
    }
    if (m_pPassword->text().isEmpty()) {
        ShowPrompt(this, PromptText(400002, "Please input the password."));
        return;
    }
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        // Only ticked rows that are not yet stored take the shared password.
        if (m_pList->GetCheck(r) && !IsRowLocked(r)) {
            RowData(r)->password->setText(m_pPassword->text());
        }
    }
}

// Collects each ticked, unlocked row that has a user name, a password, a usable address and a port
// from 1 to 65535 as a probe job. Rows missing any of these count as failures without being
// probed. All jobs are probed on one worker; each success is then locked and stored.
void CSearchDeviceDlg::OnOk() {
    if (CheckCameraLimit() != 0) {
        ShowPrompt(this, RefusalText(900202));
        return;
    }
    struct Job {
        Row* row;
        ProbeRequest request;
        ProbeResult result;
        int rc = -1;
        int groupId = 0;
    };
    std::vector<Job> jobs;
    bool failed = false;
    // allDone stays true only if every row is ticked. This lets OK close the dialog even when
    // nothing new was added, for example when every row is a stored camera.
    bool allDone = true;
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        if (!m_pList->GetCheck(r)) {
            allDone = false;
            continue;
        }
        Row* row = RowData(r);
        if (row == nullptr || row->rec.bLocked != 0) {
            continue;
        }
        const std::string user = row->user->currentText().toStdString();
        const std::string password = row->password->text().toStdString();
        // Credentials go only to a plain device address with a real port.
        if (user.empty() || password.empty() || !IsUsableDeviceAddress(row->device.address) ||
            row->device.port <= 0 || row->device.port > 65535) {
            failed = true;
            continue;
        }
        Job job;
        job.row = row;
        job.request.ip = row->device.address;
        job.request.port = std::to_string(row->device.port);
        job.request.user = user;
        job.request.password = password;
        job.request.capabilitiesFirst = true;
        job.request.readNetwork = true;
        job.groupId = row->group->currentData().toInt();
        jobs.push_back(std::move(job));
    }
    if (!jobs.empty()) {
        // RunProbe's return value is not read; each job's outcome comes from rc alone, which
        // starts at -1, and anything other than 0 counts as failed.
        RunProbe(this, QStringLiteral("Adding devices..."), [&jobs]() {
            for (Job& j : jobs) {
                j.rc = ProbeCamera(j.request, &j.result);
            }
        });
    }
    bool added = false;
    for (Job& j : jobs) {
        if (j.rc != 0) {
            failed = true;
            continue;
        }
        Row* row = j.row;
        row->rec.bLocked = 1;
        row->user->setEnabled(false);
        row->password->setEnabled(false);
        row->group->setEnabled(false);
        ++m_nKnown;
        int count = 0;
        DbCountCameras(&count);
        // The condition means count >= kMaxCameras: the prompt shows, the dialog closes, and later
        // successful jobs are not stored.
        if (count > kMaxCameras - 1) {
            ShowPrompt(this, RefusalText(900202));
            accept();
            return;
        }
        CameraRecord cam{};
        // snprintf with the field size cuts each value to its field and always ends it with a
        // terminator.
        std::snprintf(cam.ip, sizeof cam.ip, "%s", j.request.ip.c_str());
        std::snprintf(cam.onvifport, sizeof cam.onvifport, "%s", j.request.port.c_str());
        std::snprintf(cam.username, sizeof cam.username, "%s", j.request.user.c_str());
        std::snprintf(cam.password, sizeof cam.password, "%s", j.request.password.c_str());
        std::snprintf(cam.status, sizeof cam.status, "1");
        std::snprintf(cam.type, sizeof cam.type, "0");
        std::snprintf(cam.streammode, sizeof cam.streammode, "2");
        std::snprintf(cam.uuid, sizeof cam.uuid, "%s",
                      row->device.model[0] != '\0' ? row->device.model : row->device.text3);
        std::snprintf(cam.comment, sizeof cam.comment, "%s", j.result.netmask.c_str());
        // The name comes from the device's answer: made safe for folder names first.
        std::string name = OsFolderName(j.request.ip, 62);
        int other = 0;
        // A clash with an existing device name appends one '#', and the longer name is not tested
        // again.
        if (DbFindDeviceByName(name.c_str(), &other) == 0 && other > 0) {
            name += "#";
        }
        if (AddCamera(cam, name, std::string(), "0", j.result.liveUri, j.result.recordUri, j.groupId) == 0) {
            added = true;
        } else {
            failed = true;
        }
    }
    ShowTotals();
    // On any failure the dialog stays open, with the failed rows, ticked and unlocked, sorted to
    // the top for correction.
    if (failed) {
        SortRows();
        ShowPrompt(this,
                   PromptText(400001, "Failed to add new device, please verify the user name and password."));
        return;
    }
    // Otherwise OK closes the dialog when something was added, every row was ticked, or the list
    // is empty. For example, one unticked row beside stored ones brings up the prompt below.
    if (added || allDone || m_pList->GetItemCount() == 0) {
        accept();
        return;
    }
    ShowPrompt(this, PromptText(300000, "Please select one item."));
}

}  // namespace devices
