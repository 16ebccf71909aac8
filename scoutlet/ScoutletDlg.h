#pragma once

// Scoutlet's one window: the device list and a Search button. A search runs the discovery on a
// worker thread (it listens for seconds) and reports with UWM_DISCOVERY_DONE; everything else,
// and every widget call, is on the GUI thread. Closing waits for a running search to end.

#include <QDialog>
#include <QUrl>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/OvDeviceList.h"

class CReportListCtrl;
class QPushButton;
class QTreeWidgetItem;

class CScoutletDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScoutletDlg(QWidget* parent = nullptr);
    ~CScoutletDlg() override;

    CReportListCtrl* DeviceList() const { return m_pDeviceList; }
    QPushButton* SearchButton() const { return m_pSearch; }
    bool IsSearching() const { return m_bSearching; }

    // Where the probes go (tests answer from loopback); an empty ip is the multicast group.
    void SetProbeTarget(const std::string& ip, int port);
    // Probe rounds and listening seconds of a search (2 and 3 unless changed).
    void SetSearchTime(int rounds, int seconds);

    // Opens a device's web page; tests replace it. An empty function restores the desktop's.
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void SetUrlOpener(UrlOpener opener);

    void OnSearch();

protected:
    void customEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void InitDeviceList();
    void ClearDeviceList();
    void FillDeviceList(std::vector<OvDeviceList> records);
    void OnDblclkDeviceList(QTreeWidgetItem* item);
    void JoinWorker();

    CReportListCtrl* m_pDeviceList = nullptr;
    QPushButton* m_pSearch = nullptr;
    bool m_bSearching = false;
    int m_nSearch = 0;
    std::thread m_worker;

    // Search settings, read by the worker when it starts (set before a search only).
    std::string m_strProbeIp;
    int m_nProbePort = 0;
    int m_nRounds = 2;
    int m_nSeconds = 3;

    std::mutex m_resultLock;
    std::vector<OvDeviceList> m_result;  // guarded by m_resultLock
};
