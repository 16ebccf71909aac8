// The Live page's connection thread: a first pass after login, then a pass every 100 turns that
// reopens every main stream that is not open or has ended, with a per-camera retry schedule. Each
// camera of a pass is handled on an opening thread of its own (COpeners) that no pass waits for:
// a source that holds its open until the engine's deadline holds up neither the cameras beside it
// nor the next pass, which takes that camera as soon as its open has ended.
#include <malloc.h>

#include <QDateTime>
#include <cstring>
#include <vector>

#include "core/common/RecordRoot.h"
#include "core/db/ParamKeys.h"
#include "core/messages/Messages.h"
#include "live/EngineLink.h"
#include "live/LiveGlobals.h"
#include "live/LiveText.h"
#include "live/StreamUrl.h"
#include "live/housekeeping/StorageCheck.h"
#include "live/worker/CameraRows.h"
#include "live/worker/EngineCameras.h"
#include "live/worker/LiveStore.h"
#include "live/worker/LiveWorker.h"
#include "onvif/DeviceMgr.h"
#include "onvif/Media.h"

namespace live {

namespace {

constexpr int kTurnsPerPass = 100;

std::string Now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
}

}  // namespace

QString CLiveWorker::BuildStreamUrl(const CameraRecord& camera, const ProfileRecord& profile, int size) {
    if (IsType(camera, kCameraTypeP2P)) {
        if (CIpCamera* cam = eng::GetIpCamera(camera.id)) {
            eng::ReOpenP2pSession(cam, std::string(camera.ip).substr(0, 31),
                                  std::string(camera.username).substr(0, 63),
                                  std::string(camera.password).substr(0, 63));
        }
        return QString();
    }
    return BuildStreamUrlText(QString::fromUtf8(camera.type), QString::fromUtf8(profile.rtspurl),
                              QString::fromUtf8(camera.username), QString::fromUtf8(camera.password),
                              QString::fromUtf8(profile.protocol), size);
}

// Recording starts on the first root with room above the floor, not on a full one. The choice
// reads free space outside the drive-change lock and becomes the drive in use under it, only
// while neither the drive nor the settings changed meanwhile: a Local Settings save in between
// is chosen on again, a drive set by anyone else stays.
void CLiveWorker::ChooseRecordDrive() {
    CLiveStore& store = LiveStore();
    for (bool again = true; again && m_bRun;) {
        QString before;
        int generation = 0;
        WithDriveChangeLock([&] {
            before = RecordDrive();
            generation = StorageSettingsGeneration();
        });
        char dirs[4096] = {};
        store.DbGetParamString(dirs, sizeof dirs, kParamRecordDir, kParamDefaultRecordDir);
        hk::StorageSettings settings;
        settings.roots = RecordRootsFromParam(dirs);
        int floorMb = ParamDefaultInt(kParamFree);
        store.DbGetParamInt(kParamFree, &floorMb, floorMb);
        settings.floorMb = floorMb;
        std::string root;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            root = hk::ChooseRecordRoot(*m_pStorageEnv, settings);
        }
        WithDriveChangeLock([&] {
            again = StorageSettingsGeneration() != generation;
            if (!again && RecordDrive() == before) {
                SetRecordDrive(QString::fromStdString(root));
            }
        });
    }
}

void CLiveWorker::CheckConnect() {
    int turn = 1;
    bool firstDone = false;
    while (m_bRun) {
        if (!g_bLoggedIn) {
            WaitTurn();
            continue;
        }
        if (m_bFirstLoad) {
            SendToPage(UWM_LIVE_FIRST_LOAD, 0, 0);
            LiveStore().DbGetRecordLengthIndex();
            ChooseRecordDrive();
            OpenMainAndSubStreamEx(0);
            m_bFirstLoad = false;
            firstDone = true;
        }
        for (;;) {
            int id = 0;
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                // A camera still opening is removed once its open has ended (in order).
                if (m_DeletedCameras.empty() || m_Openers.Busy(m_DeletedCameras.front())) {
                    break;
                }
                id = m_DeletedCameras.front();
                m_DeletedCameras.pop_front();
            }
            m_Owed.erase(id);
            SendToPage(UWM_REMOVE_CAMERA, 0, id);
            m_Retry.RemoveRetryCamera(id);
            m_Episodes.Forget(id);
        }
        if (firstDone) {
            ServeReopens();
            ServeOwed();
            if (turn % kTurnsPerPass == 0) {
                LiveTrace("======OpenMainAndSubStreamEx====begin==");
                OpenMainAndSubStreamEx(1);
                LiveTrace("======OpenMainAndSubStreamEx====end==");
            }
            ++turn;
        }
        WaitTurn();
    }
    // An open may wait up to a minute for its first picture: the end does not wait for it.
    eng::AbortOpens();
    m_Openers.JoinAll();
    LiveTrace("==========CheckConnect end==========");
}

void CLiveWorker::ServeReopens() {
    std::deque<int> opening;  // asked for while the camera's open still runs: served later
    for (;;) {
        int id = 0;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_ReopenCameras.empty()) {
                break;
            }
            id = m_ReopenCameras.front();
            m_ReopenCameras.pop_front();
        }
        if (m_Openers.Busy(id)) {
            opening.push_back(id);
            continue;
        }
        CameraRecord row{};
        if (m_bRun && LiveStore().DbGetCameraById(id, &row) == 0) {
            m_Openers.Launch(id, [this, row] { return OpenCamera(row, 1, 0, true); });
        }
    }
    if (!opening.empty()) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_ReopenCameras.insert(m_ReopenCameras.begin(), opening.begin(), opening.end());
    }
}

void CLiveWorker::ServeOwed() {
    for (auto it = m_Owed.begin(); it != m_Owed.end() && m_bRun;) {
        const CameraRecord camera = it->second;
        if (m_Openers.Launch(camera.id, [this, camera] { return OpenCamera(camera, 1, 0); })) {
            it = m_Owed.erase(it);
        } else {
            ++it;
        }
    }
}

void CLiveWorker::OpenMainAndSubStreamEx(int refresh) {
    const CameraRows rows = CachedCameraRows();
    if (rows == nullptr || rows->empty()) {
        return;
    }
    const std::vector<CameraRecord>& cams = *rows;
    ++m_nPasses;
    m_nCheckOpenMain = 0;
    // Later passes leave the file length to the engine: Record Settings give it every held camera.
    const int maxFileSec = refresh == 0 ? LiveStore().DbGetRecordLengthIndex() * 300 + 300 : 0;
    if (refresh == 0) {
        // Cameras that record by schedule off the grid take the length from the engine too.
        eng::SetMaxFileSec(nullptr, maxFileSec);
    }
    // Opening threads that ended since the last pass. Each reopened stream ended its reader and
    // decoder threads and started new ones; glibc keeps the pages those threads freed in its
    // arenas, so without giving them back the resident size climbs with every outage although the
    // heap in use stays flat.
    if (m_Openers.Reap() > 0 && refresh != 0) {
        malloc_trim(0);
    }
    // The cameras in view-index order, each on an opening thread of its own (at most OpensInFlight
    // at once), so its retry schedule and its streams stay its own. A camera whose open from an
    // earlier pass still runs is taken once that open has ended (ServeOwed).
    const std::size_t inFlight = static_cast<std::size_t>(m_nOpensInFlight.load());
    for (const CameraRecord& camera : cams) {
        if (!m_bRun) {
            break;
        }
        if (refresh == 0) {
            m_Openers.WaitForRoom(inFlight, m_bRun);
        } else if (m_Openers.Running() >= inFlight) {
            break;
        }
        if (m_Openers.Launch(camera.id, [this, camera, refresh, maxFileSec] {
                return OpenCamera(camera, refresh, maxFileSec);
            })) {
            m_Owed.erase(camera.id);
        } else if (refresh != 0) {
            // Its open from an earlier pass still runs (it may end at the deadline just after this
            // pass began): this pass takes the camera as soon as that open has ended.
            m_Owed[camera.id] = camera;
        }
    }
    m_nCheckOpenMain = 1000;
}

bool CLiveWorker::OpenCamera(const CameraRecord& camera, int refresh, int maxFileSec, bool forced) {
    CLiveStore& store = LiveStore();
    const int id = camera.id;
    CIpCamera* cam = eng::GetIpCamera(id);
    if (std::string(camera.status) == "0") {
        m_Retry.RemoveRetryCamera(id);
        if (cam != nullptr) {
            eng::ForceDecode(cam, false, false);
            eng::SetPolling(cam, false);
            CloseEngineCamera(cam, false);
        }
        return false;
    }
    if ((refresh == 0 && camera.viewindex < 1) || cam == nullptr) {
        return false;
    }
    if (refresh == 0) {
        eng::SetMaxFileSec(cam, maxFileSec);
    }
    eng::SetSmoothStream(cam, g_nSmoothMode);
    const int mode = std::atoi(camera.streammode);
    bool mainOpenedNow = false;
    const bool down = !eng::IsMainVideoOpenSuc(cam) || eng::IsMainVideoFinish(cam);
    bool urlChanged = false;
    if (forced && !down && !IsType(camera, kCameraTypeP2P)) {
        ProfileRecord profile{};
        profile.cameraid = id;
        if (store.DbGetRecordProfile(&profile) == 0 && profile.rtspurl[0] != '\0') {
            const QString url = QString::fromUtf8(BuildStreamUrl(camera, profile).toUtf8().left(255));
            urlChanged = url.compare(QString::fromStdString(eng::MainUrl(cam)), Qt::CaseInsensitive) != 0;
        }
    }
    if (down || urlChanged) {
        if (refresh != 0) {
            const auto cells = Cells();
            if (cells->Shows(id)) {
                // wParam 1: the camera answers, only its stream is reopened.
                SendToPage(UWM_CELLS_RECONNECTING, down ? 0 : 1, id);
            }
            if (down && cells->IsSelected(id)) {
                g_bSelectedCameraOffline = true;
            }
        }
        const int retries = m_Retry.GetRetryCount(id);
        // A camera on the grid never waits long for its next try: the late passes of the
        // schedule lie many minutes apart. One that records (by schedule, on motion or by hand)
        // is tried on every pass, so that it records again as soon as its source is back.
        const bool records =
            camera.recordenable != 0 || camera.alarmenable != 0 || Cells()->RecordsByHand(id);
        const std::int64_t now = RetryClockMs();
        if (!forced && !records &&
            !IsRetryDue(retries, now - m_Retry.LastAttempt(id, now), camera.viewindex >= 1)) {
            m_Retry.SetRetryCount(id, retries + 1);
            return false;
        }
        m_Retry.NoteAttempt(id, now);
        m_nCheckOpenMain = 10;
        if (refresh != 0) {
            UpdateRtspUri(camera);
        }
        m_nCheckOpenMain = 11;
        CameraRecord fresh{};
        const CameraRecord& row = store.DbGetCameraById(id, &fresh) == 0 ? fresh : camera;
        ProfileRecord profile{};
        profile.cameraid = id;
        if (store.DbGetRecordProfile(&profile) != 0 ||
            (profile.rtspurl[0] == '\0' && !IsType(row, kCameraTypeP2P))) {
            return false;
        }
        std::string url = BuildStreamUrl(row, profile).toUtf8().left(255).toStdString();
        const std::string logUrl = UrlForLog(QString::fromStdString(url)).toStdString();
        LiveTrace("%s=======Open Url Start: %s", Now().c_str(), logUrl.c_str());
        m_nCheckOpenMain = 12;
        if (IsType(row, kCameraTypeP2P)) {
            url.clear();
        }
        const int result = eng::OpenMainStreamVideo(cam, url, g_bD3DOutput);
        m_nCheckOpenMain = 13;
        LiveTrace("%s=======Open Url End: %s", Now().c_str(), logUrl.c_str());
        if (result == 0) {
            m_Retry.RemoveRetryCamera(id);
            mainOpenedNow = true;
            if (m_Episodes.Back(id)) {
                SendToPage(UWM_CAMERA_BACK, 0, id);
            }
        } else {
            m_nCheckOpenMain = 14;
            const auto why = static_cast<std::intptr_t>(eng::MainOpenFailure(cam));
            SendToPage(UWM_CAMERA_STATUS, 2, id);
            if (m_Episodes.Lost(id)) {
                SendToPage(UWM_CAMERA_LOST, why, id);
            }
            // The cells say "Disconnect..." (with the reason when there is one) until a reopen
            // succeeds.
            if (Cells()->Shows(id)) {
                SendToPage(UWM_CELLS_DISCONNECTED, 0, id);
            }
            m_nCheckOpenMain = 15;
            m_Retry.SetRetryCount(id, retries + 1);
        }
    }
    m_nCheckOpenMain = 100;
    // The cells of the camera (and tours) start on the fresh stream on the GUI thread, which also
    // switches their sound on and refreshes the audio icons.
    auto startCells = [&] {
        const auto cells = Cells();
        if (cells->Shows(id) || cells->anyTour) {
            SendToPage(UWM_CELLS_START_CAMERA, camera.audio != 0 ? 1 : 0, id);
        }
    };
    if (mainOpenedNow) {
        if (Cells()->IsSelected(id)) {
            g_bSelectedCameraOffline = false;
        }
        SendToPage(UWM_CAMERA_STATUS, 1, id);
        if (mode == 0) {
            m_nCheckOpenMain = 110;
            startCells();
            m_nCheckOpenMain = 120;
        }
        SendToPage(UWM_APPLY_SCHEDULES, 0, id);
        m_nCheckOpenMain = 130;
        m_nCheckOpenMain = 150;
    }
    m_nCheckOpenMain = 200;
    const bool mainOpen = mainOpenedNow || (eng::IsMainVideoOpenSuc(cam) && !eng::IsMainVideoFinish(cam));
    bool subReopened = false;
    if (mainOpen) {
        if (mode == 1 || mode == 2) {
            m_nCheckOpenMain = 210;
            if (!eng::HasDistinctSubStream(cam) || !eng::IsSubVideoOpenSuc(cam) ||
                eng::IsSubVideoFinish(cam)) {
                eng::OpenSubStreamVideo(cam, LiveStreamUrl(camera), g_bD3DOutput);
                subReopened = true;
            }
            m_nCheckOpenMain = 220;
        } else if (mode == 0 && eng::HasDistinctSubStream(cam) && eng::IsSubVideoOpenSuc(cam)) {
            m_nCheckOpenMain = 230;
            eng::CloseSubStreamVideo(cam);
            m_nCheckOpenMain = 240;
        }
        if (camera.forcedecode == 1) {
            eng::ForceDecode(cam, true, false);
            eng::SetDecodeEnable(cam, false, false);
            eng::SetDecodeEnable(cam, true, false);
        }
    }
    m_nCheckOpenMain = 300;
    if (mainOpen && (mode == 1 || mode == 2)) {
        const bool restart =
            mainOpenedNow || (subReopened && eng::HasDistinctSubStream(cam) && eng::IsSubVideoOpenSuc(cam));
        m_nCheckOpenMain = 250;
        if (restart) {
            startCells();
            m_nCheckOpenMain = 290;
        }
    }
    m_nCheckOpenMain = 400;
    return mainOpenedNow;
}

std::string CLiveWorker::LiveStreamUrl(const CameraRecord& camera) {
    if (IsType(camera, kCameraTypeP2P)) {
        return BuildStreamUrl(camera, ProfileRecord{}).toUtf8().left(255).toStdString();
    }
    // A camera whose live profile is its main stream comes here on every pass: its profile is
    // read again only after a camera notice.
    const unsigned generation = CameraRowsGeneration();
    {
        std::lock_guard<std::mutex> lock(m_UrlLock);
        const auto it = m_LiveUrls.find(camera.id);
        if (it != m_LiveUrls.end() && it->second.first == generation) {
            return it->second.second;
        }
    }
    ProfileRecord live{};
    live.cameraid = camera.id;
    LiveStore().DbGetLiveProfile(&live);
    std::string url = BuildStreamUrl(camera, live).toUtf8().left(255).toStdString();
    std::lock_guard<std::mutex> lock(m_UrlLock);
    m_LiveUrls[camera.id] = {generation, url};
    return url;
}

void CLiveWorker::UpdateRtspUri(const CameraRecord& camera) {
    CLiveStore& store = LiveStore();
    LiveTrace("===UpdateRtspUri start.===");
    CameraRecord row{};
    if (store.DbGetCameraById(camera.id, &row) != 0 || IsType(row, kCameraTypeRtsp) ||
        IsType(row, kCameraTypeP2P)) {
        return;
    }
    if (row.ip[0] == '\0') {
        LiveTrace("===UpdateRtspUri Ip is empty.===");
    }
    char address[256];
    std::snprintf(address, sizeof address, "http://%s:%s/onvif/device_service", row.ip, row.onvifport);
    CDeviceMgr device(address, row.username, row.password);
    Ov_Namespace ns{};
    device.GetAllCapability(&ns);
    CMedia media(ns.media, row.username, row.password);
    if (media.Init_Media() != 0) {
        media.SetIP(address);
        if (media.Init_Media() != 0) {
            return;
        }
    }
    const int kind = media.GetStreamType();
    const int profiles = kind == 0 ? 1 : (kind == 1 ? 2 : 3);
    Media entries[3] = {};
    const int loaded = media.LoadMediaInfo(entries, profiles);
    char uri[256];
    if (loaded == 1) {
        if (media.GetStreamUri(entries[0].token, uri, sizeof uri) == 0) {
            store.DbUpdateProfileRtspUrl(row.id, 1, uri);
            store.DbUpdateProfileRtspUrl(row.id, 0, uri);
        }
    } else if (loaded >= 2) {
        const bool firstIsLive = entries[0].second < entries[1].second ||
                                 (entries[0].second == entries[1].second && entries[0].first == 0);
        const Media& live = firstIsLive ? entries[0] : entries[1];
        const Media& record = firstIsLive ? entries[1] : entries[0];
        if (media.GetStreamUri(live.token, uri, sizeof uri) == 0) {
            store.DbUpdateProfileRtspUrl(row.id, 1, uri);
        }
        if (media.GetStreamUri(record.token, uri, sizeof uri) == 0) {
            store.DbUpdateProfileRtspUrl(row.id, 0, uri);
        }
    }
    LiveTrace("===UpdateRtspUri end.===");
}

}  // namespace live
