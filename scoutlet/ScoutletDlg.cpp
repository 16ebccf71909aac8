/*
 * Runs the Scoutlet dialog. A Search click starts a worker thread that calls the discovery with
 * copies of the settings, stores the records under m_resultLock and posts UWM_DISCOVERY_DONE
 * tagged with the search number. customEvent accepts only the current search's message, joins the
 * worker and fills the list. Each list item owns a heap copy of its record, and ClearDeviceList
 * deletes these copies. JoinWorker must run before the thread object is reused or destroyed.
 */
#include "scoutlet/ScoutletDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "core/controls/ReportListCtrl.h"
#include "core/controls/Resources.h"
#include "core/messages/Messages.h"
#include "discovery/DiscoverDevices.h"
#include "scoutlet/DeviceRows.h"

namespace {
// One opener is shared by every dialog in the process, held in a function-local static; when it is
// empty, QDesktopServices is used.
CScoutletDlg::UrlOpener& Opener() {
    static CScoutletDlg::UrlOpener opener;
    return opener;
}
}  // namespace

CScoutletDlg::CScoutletDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Scoutlet"));
    setWindowIcon(QIcon(ResourcePath(128)));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_pDeviceList = new CReportListCtrl(this);
    m_pDeviceList->setProperty("ctrlId", 1000u);
    m_pSearch = new QPushButton(QStringLiteral("Search"), this);
    m_pSearch->setProperty("ctrlId", 1001u);
    m_pSearch->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->addWidget(m_pDeviceList, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_pSearch);
    layout->addLayout(row);
    resize(564, 380);
    InitDeviceList();
    connect(m_pSearch, &QPushButton::clicked, this, &CScoutletDlg::OnSearch);
    connect(m_pDeviceList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnDblclkDeviceList(item); });
}

CScoutletDlg::~CScoutletDlg() {
    // The worker writes into this object, so it is joined before anything is torn down; the record
    // copies are freed afterwards.
    JoinWorker();
    ClearDeviceList();
}

void CScoutletDlg::SetProbeTarget(const std::string& ip, int port) {
    m_strProbeIp = ip;
    m_nProbePort = port;
}

void CScoutletDlg::SetSearchTime(int rounds, int seconds) {
    m_nRounds = rounds;
    m_nSeconds = seconds;
}

void CScoutletDlg::SetUrlOpener(UrlOpener opener) {
    Opener() = std::move(opener);
}

void CScoutletDlg::InitDeviceList() {
    CReportListCtrl* list = m_pDeviceList;
    list->SetFullRowSelect(true);
    list->InsertColumnEx(0, QStringLiteral("Index"), Qt::AlignHCenter, 50);
    list->InsertColumnEx(1, QStringLiteral("Address"), Qt::AlignLeft, 160);
    list->InsertColumnEx(2, QStringLiteral("Port"), Qt::AlignLeft, 50);
    list->InsertColumnEx(3, QStringLiteral("MAC"), Qt::AlignLeft, 140);
    list->InsertColumnEx(4, QStringLiteral("Model"), Qt::AlignLeft, 120);
    list->SetNumberColumn(0);
    list->SetIpColumn(1);
}

void CScoutletDlg::ClearDeviceList() {
    for (int i = 0; i < m_pDeviceList->GetItemCount(); ++i) {
        // Each item's user data is a record copy made by FillDeviceList; it is deleted and the
        // pointer cleared before the items go.
        delete static_cast<OvDeviceList*>(m_pDeviceList->GetItemUserData(i));
        m_pDeviceList->SetItemUserData(i, nullptr);
    }
    m_pDeviceList->DeleteAllItems();
    m_pDeviceList->viewport()->update();
}

void CScoutletDlg::OnSearch() {
    if (m_bSearching) {
        return;
    }
    // A finished worker can still be joinable, and assigning a new std::thread over a joinable one
    // would call std::terminate.
    JoinWorker();
    m_bSearching = true;
    m_pSearch->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ClearDeviceList();
    // Each search gets a new number; an answer that carries an older number is dropped by
    // customEvent.
    const int search = ++m_nSearch;
    // The discovery listens for seconds, so it runs beside the window; the result comes back
    // as a message and is picked up on the GUI thread.
    m_worker = std::thread(
        [this, search, ip = m_strProbeIp, port = m_nProbePort, rounds = m_nRounds, seconds = m_nSeconds] {
            std::vector<OvDeviceList> records = discovery::DiscoverDevices(ip, port, rounds, seconds);
            {
                std::lock_guard<std::mutex> lock(m_resultLock);
                m_result = std::move(records);
            }
            PostUwm(this, UWM_DISCOVERY_DONE, search, 0);
        });
}

void CScoutletDlg::customEvent(QEvent* e) {
    if (UwmMessageOf(e) != UWM_DISCOVERY_DONE) {
        QDialog::customEvent(e);
        return;
    }
    const auto* u = static_cast<const UwmEvent*>(e);
    // A message from an earlier search is ignored, and so is one arriving after JoinWorker has
    // already ended this search.
    if (u->WParam() != m_nSearch || !m_bSearching) {
        return;
    }
    // The worker posts just before it returns, so this join waits at most for its end and makes
    // the thread object reusable.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    std::vector<OvDeviceList> records;
    {
        std::lock_guard<std::mutex> lock(m_resultLock);
        // Swapping leaves m_result empty for the next search.
        records.swap(m_result);
    }
    FillDeviceList(std::move(records));
    m_bSearching = false;
    m_pSearch->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void CScoutletDlg::FillDeviceList(std::vector<OvDeviceList> records) {
    scoutlet::BlankDuplicateDevices(records);
    const std::vector<scoutlet::DeviceRow> rows = scoutlet::BuildDeviceRows(records);
    CReportListCtrl* list = m_pDeviceList;
    for (const scoutlet::DeviceRow& r : rows) {
        const int item = list->InsertItemEx(list->GetItemCount(), r.index);
        list->SetItemTextEx(item, 1, r.address);
        list->SetItemTextEx(item, 2, r.port);
        list->SetItemTextEx(item, 3, r.mac);
        list->SetItemTextEx(item, 4, r.model);
        // r.record indexes the deduplicated vector, so the copy is this row's own record; the item
        // owns it until ClearDeviceList.
        list->SetItemUserData(item, new OvDeviceList(records[r.record]));
    }
    list->viewport()->update();
}

void CScoutletDlg::OnDblclkDeviceList(QTreeWidgetItem* item) {
    const int row = m_pDeviceList->indexOfTopLevelItem(item);
    // A click off any row, a row with no record copy, or an address that fails the IPv4 check does
    // nothing.
    if (!m_pDeviceList->IsValidIndex(row)) {
        return;
    }
    const auto* rec = static_cast<const OvDeviceList*>(m_pDeviceList->GetItemUserData(row));
    if (rec == nullptr) {
        return;
    }
    const QUrl url = scoutlet::DeviceWebUrl(rec->address);
    if (!url.isValid()) {
        return;
    }
    if (Opener()) {
        Opener()(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

void CScoutletDlg::closeEvent(QCloseEvent* e) {
    JoinWorker();
    QDialog::closeEvent(e);
}

void CScoutletDlg::JoinWorker() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // Ending the search here restores the cursor set by OnSearch, and a later message for this
    // search then finds m_bSearching false and leaves the list alone.
    if (m_bSearching) {
        m_bSearching = false;
        QApplication::restoreOverrideCursor();
    }
}
