#pragma once

// The modal LAN search: a worker thread runs the WS-Discovery search (ztx_discovery) while a
// timer shows progress; the found devices are listed with a user name, password and group per
// row, cameras already stored are listed ticked and locked, and OK adds the ticked devices as
// ONVIF cameras after probing each (on a probe worker behind a cancellable progress box).
// The discovery worker touches no window and no database; everything else is GUI thread.

#include <QDialog>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/OvDeviceList.h"

class CInPlaceListCtrl;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace devices {

class CSearchDeviceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSearchDeviceDlg(QWidget* parent = nullptr);
    ~CSearchDeviceDlg() override;

    // Where the search's probes go instead of the multicast group (tests, a known subnet);
    // an empty ip restores the group.
    static void SetProbeTarget(const std::string& ip, int port);

    CInPlaceListCtrl* List() const { return m_pList; }
    QPushButton* StopButton() const { return m_pStop; }
    QPushButton* OkButton() const { return m_pOk; }
    QLabel* Totals() const { return m_pTotals; }
    bool IsListed() const { return m_bListed; }
    // The row's user name, password and group widgets (null for a bad row).
    QWidget* RowWidget(int row, int column) const;
    bool IsRowLocked(int row) const;

    void OnStop();
    void OnSelectAll();
    void OnClearAll();
    void OnSetPassword();
    void OnOk();

private:
    struct Row;
    void StartScan(int rounds, int seconds);
    void JoinWorker();
    void OnProgressTimer();
    void ListDevices(std::vector<OvDeviceList> devices);
    void ShowTotals();
    void SortRows();
    void SetButtons(bool on);
    Row* RowData(int row) const;

    CInPlaceListCtrl* m_pList = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pStop = nullptr;
    QPushButton* m_pSelectAll = nullptr;
    QPushButton* m_pClearAll = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QPushButton* m_pSetPassword = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QLabel* m_pTotals = nullptr;
    QTimer* m_pProgressTimer = nullptr;

    std::thread m_worker;
    std::mutex m_lock;
    std::vector<OvDeviceList> m_found;  // handed over by the worker under m_lock
    std::atomic<bool> m_bScanDone{false};
    int m_nProgress = 0;
    bool m_bListed = false;
    bool m_bFinished = false;
    int m_nListed = 0;
    int m_nKnown = 0;
    int m_nSkipped = 0;
    std::vector<std::unique_ptr<Row>> m_rows;
};

}  // namespace devices
