/*
 * Runs the PTZ panel's camera calls on one worker thread, in the order they were queued. Push
 * trims the queue under m_lock: an identical waiting move is dropped, a stop clears the waiting
 * moves of its kind, and new imaging positions replace waiting ones. Run pops one job at a time
 * and Execute drives the Services clients. A Load rebuilds Services for the new camera, and every
 * other job is skipped until a load has marked it ready. A load's result is kept under m_lock for
 * TakeLoaded and announced with UWM_PTZ_RESULT.
 */
#include "live/ptz/PtzWorker.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/log/Trace.h"
#include "core/messages/Messages.h"
#include "live/ptz/PtzMath.h"
#include "onvif/NdOnvif.h"

namespace ptz {

// Per-camera client state, touched only by the worker thread. DoLoad resets every field before
// connecting, so nothing carries over from the previous camera. focusMin and focusMax stay at -1
// to 1 until the camera reports its focus range, and ready gates every job except Load.
struct CPtzWorker::Services {
    CPtzMgr ptz;
    CImage image;
    Ov_Namespace ns{};
    std::string videoSource = CImage::kDefaultToken;
    float focusMin = -1.0f;
    float focusMax = 1.0f;
    std::string user;
    std::string password;
    bool ready = false;
};

CPtzWorker::CPtzWorker(QObject* reportTo) : m_reportTo(reportTo), m_pServices(new Services) {
    // The thread starts last, after m_pServices exists, because Run may execute a job as soon as
    // one is pushed.
    m_thread = std::thread([this] { Run(); });
}

CPtzWorker::~CPtzWorker() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Once m_bQuit is set under the lock, every later Push is a no-op. The stops kept below
        // are therefore the last jobs Run sees, and Run returns once they are gone.
        m_bQuit = true;
        // A stop still waiting goes out, so a camera never keeps moving after the panel is gone.
        m_jobs.erase(
            std::remove_if(m_jobs.begin(), m_jobs.end(),
                           [](const Job& j) { return j.kind != Kind::Stop && j.kind != Kind::FocusStop; }),
            m_jobs.end());
    }
    m_wake.notify_all();
    // Bounded by the client's time-outs: the call in flight and those stops.
    m_thread.join();
    // Deleted only after join, because the thread reads Services until Run returns.
    delete m_pServices;
}

void CPtzWorker::Push(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bQuit) {
            return;
        }
        switch (job.kind) {
            case Kind::Move:
            case Kind::FocusMove: {
                // A held button repeats faster than a slow camera answers: one waiting move of
                // the same kind is enough.
                const bool waiting = std::any_of(m_jobs.begin(), m_jobs.end(), [&job](const Job& j) {
                    // Only a move with the same direction (or focus side) and the same speed
                    // counts as a duplicate. Example: a second Move(3, 5) while the first waits is
                    // dropped, but Move(3, 6) is queued behind it.
                    return j.kind == job.kind && j.a == job.a && j.b == job.b;
                });
                if (waiting) {
                    return;
                }
                break;
            }
            case Kind::Stop:
            case Kind::FocusStop: {
                // A Stop clears only waiting pan/tilt/zoom moves, and a FocusStop only waiting
                // focus moves. A move already executing is untouched, and the stop runs after it.
                const Kind moving = job.kind == Kind::Stop ? Kind::Move : Kind::FocusMove;
                m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(),
                                            [moving](const Job& j) { return j.kind == moving; }),
                             m_jobs.end());
                break;
            }
            case Kind::Imaging:
                // Only the newest slider positions matter, so a waiting Imaging job is removed and
                // the new one goes to the back.
                m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(),
                                            [](const Job& j) { return j.kind == Kind::Imaging; }),
                             m_jobs.end());
                break;
            default:
                break;
        }
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CPtzWorker::Load(const CameraTarget& target) {
    Job j = MakeJob(Kind::Load);
    j.target = target;
    Push(std::move(j));
}

void CPtzWorker::Move(int direction, int speed) {
    Job j = MakeJob(Kind::Move);
    j.a = direction;
    j.b = speed;
    Push(std::move(j));
}

void CPtzWorker::Stop() {
    Push(MakeJob(Kind::Stop));
}

void CPtzWorker::Command(int command, int speed) {
    Job j = MakeJob(Kind::Command);
    j.a = command;
    j.b = speed;
    Push(std::move(j));
}

void CPtzWorker::Preset(PresetOp op, int preset) {
    Job j = MakeJob(Kind::Preset);
    j.a = static_cast<int>(op);
    j.b = preset;
    Push(std::move(j));
}

void CPtzWorker::FocusMove(bool minus, int speed) {
    Job j = MakeJob(Kind::FocusMove);
    j.a = minus ? 1 : 0;
    j.b = speed;
    Push(std::move(j));
}

void CPtzWorker::FocusStop() {
    Push(MakeJob(Kind::FocusStop));
}

void CPtzWorker::SetImaging(const int positions[4]) {
    Job j = MakeJob(Kind::Imaging);
    std::copy(positions, positions + 4, j.positions);
    Push(std::move(j));
}

bool CPtzWorker::TakeLoaded(LoadResult& out) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bHaveLoaded) {
        return false;
    }
    m_bHaveLoaded = false;
    // A second load that finishes before the panel collects overwrites the first, and clearing the
    // flag makes each result readable once.
    out = m_loaded;
    return true;
}

int CPtzWorker::Pending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // The job being executed counts too, so 0 means the queue is empty and the thread is idle.
    return static_cast<int>(m_jobs.size()) + (m_bBusy ? 1 : 0);
}

void CPtzWorker::Run() {
    for (;;) {
        // Placeholder only; a queued job always replaces it before Execute runs.
        Job job = MakeJob(Kind::Stop);
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_bBusy = false;
            m_wake.wait(lock, [this] { return m_bQuit || !m_jobs.empty(); });
            // The queue can be empty here only when m_bQuit is set, so stops kept by the
            // destructor still run before the thread ends.
            if (m_jobs.empty()) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_bBusy = true;
        }
        // Runs outside the lock, so the GUI can keep pushing jobs while a slow camera call blocks.
        Execute(job);
    }
}

void CPtzWorker::Execute(const Job& job) {
    Services& s = *m_pServices;
    if (job.kind == Kind::Load) {
        DoLoad(job.target);
        return;
    }
    // Until a Load has connected (and after one with an empty IP), other jobs are discarded, not
    // deferred.
    if (!s.ready) {
        return;
    }
    switch (job.kind) {
        case Kind::Move:
            s.ptz.MoveOvPtz(job.a, job.b);
            break;
        case Kind::Stop:
            s.ptz.StopOvPtz();
            break;
        case Kind::Command:
            s.ptz.SendPtzCmd(job.a, job.b);
            break;
        case Kind::Preset:
            switch (static_cast<PresetOp>(job.a)) {
                case PresetOp::Set:
                    s.ptz.SetPreset(job.b);
                    break;
                case PresetOp::Go:
                    s.ptz.GotoPreset(job.b);
                    break;
                case PresetOp::Remove:
                    s.ptz.RemovePreset(job.b);
                    break;
            }
            break;
        case Kind::FocusMove: {
            FocusMoveInfo move{};
            // The struct is zero-initialized, so copying at most size minus one bytes always
            // leaves the token terminated; a longer token is cut.
            std::strncpy(move.token, s.videoSource.c_str(), sizeof move.token - 1);
            move.speed = FocusSpeed(job.a != 0, job.b, s.focusMin, s.focusMax);
            s.image.FocusMove(&move);
            break;
        }
        case Kind::FocusStop:
            s.image.Stop(s.videoSource.c_str());
            break;
        case Kind::Imaging:
            DoImaging(job.positions);
            break;
        case Kind::Load:
            break;
    }
}

void CPtzWorker::DoLoad(const CameraTarget& target) {
    Services& s = *m_pServices;
    // Everything goes back to its default first. An empty IP therefore leaves the worker not
    // ready, and a camera that answers nothing keeps the default token and focus range.
    s.ready = false;
    s.ns = Ov_Namespace{};
    s.videoSource = CImage::kDefaultToken;
    s.focusMin = -1.0f;
    s.focusMax = 1.0f;
    s.user = target.user;
    s.password = target.password;
    LoadResult result;
    result.cameraId = target.cameraId;
    // The result is still posted, with imaging false and sliders at 50, so the panel stops
    // waiting.
    if (target.ip.empty()) {
        TraceA(1, "===PTZ Ip is empty.===");
    } else {
        const std::string device = "http://" + target.ip + ":" + target.onvifPort + "/onvif/device_service";
        CDeviceMgr dev(device.c_str(), target.user.c_str(), target.password.c_str());
        dev.GetAllCapability(&s.ns);
        TraceA(1, "media namespace:%s", s.ns.media);
        CMedia media(s.ns.media, target.user.c_str(), target.password.c_str());
        Media profile{};
        // Only one media profile is requested. Its video source replaces the default token only
        // when the camera names one.
        if (media.Init_Media() == 0 && media.LoadMediaInfo(&profile, 1) > 0) {
            TraceA(1, "media protoken:%s", profile.token);
            if (profile.videoSource[0] != '\0') {
                s.videoSource.assign(profile.videoSource,
                                     strnlen(profile.videoSource, sizeof profile.videoSource));
            }
        }
        s.ptz.Init_Ptz(s.ns.ptz, target.user.c_str(), target.password.c_str(), profile.token);
        s.image.Init_Image(s.ns.imaging, target.user.c_str(), target.password.c_str());
        // Set once the clients are initialized, whether or not the media step succeeded.
        s.ready = true;

        ImagingOption option{};
        std::strncpy(option.token, s.videoSource.c_str(), sizeof option.token - 1);
        // If the option read fails, a 0 to 100 range is assumed for all four values, so the slider
        // conversion still has bounds.
        if (s.image.GetImageOption(&option) == -1) {
            for (auto& r : option.range) {
                r[0] = 0.0f;
                r[1] = 100.0f;
            }
        }
        ImagingInfo info{};
        std::strncpy(info.token, s.videoSource.c_str(), sizeof info.token - 1);
        // Only a successful read sets imaging; otherwise the sliders keep their defaults of 50.
        result.imaging = s.image.GetImageInfo(&info) == 0;
        if (result.imaging) {
            // Camera values are brightness, saturation, contrast, sharpness; the panel's sliders
            // are brightness, contrast, saturation, sharpness.
            const int valueOf[4] = {0, 2, 1, 3};
            for (int k = 0; k < 4; ++k) {
                const int v = valueOf[k];
                // Example: slider 1 (contrast) takes camera value 2 and converts it with range 2.
                result.sliders[k] = SliderFromValue(info.value[v], option.range[v][0], option.range[v][1]);
            }
        }
        FocusOption focus{};
        std::strncpy(focus.token, s.videoSource.c_str(), sizeof focus.token - 1);
        // Without a reported focus range, the -1 to 1 defaults stay.
        if (s.image.GetFocusOption(&focus) == 0) {
            s.focusMin = focus.min;
            s.focusMax = focus.max;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Stored before the post, so TakeLoaded already has the result when the panel handles
        // UWM_PTZ_RESULT.
        m_loaded = result;
        m_bHaveLoaded = true;
    }
    PostUwm(m_reportTo, UWM_PTZ_RESULT, 0, target.cameraId);
}

void CPtzWorker::DoImaging(const int positions[4]) {
    Services& s = *m_pServices;
    ImagingOption option{};
    std::strncpy(option.token, s.videoSource.c_str(), sizeof option.token - 1);
    // The ranges are read again on every send rather than reused from the load.
    if (s.image.GetImageOption(&option) == -1) {
        for (auto& r : option.range) {
            r[0] = 0.0f;
            r[1] = 100.0f;
        }
    }
    ImagingInfo info{};
    std::strncpy(info.token, s.videoSource.c_str(), sizeof info.token - 1);
    // The table is its own inverse, so DoLoad uses the same one in the other direction. Example:
    // positions {10, 20, 30, 40} set the camera's four values from 10, 30, 20 and 40.
    const int sliderOf[4] = {0, 2, 1, 3};  // camera value k comes from this slider
    for (int v = 0; v < 4; ++v) {
        info.value[v] = ValueFromSlider(positions[sliderOf[v]], option.range[v][0], option.range[v][1]);
    }
    // Nothing about this send is reported back to the panel.
    s.image.SetImageInfo(&info);
}

}  // namespace ptz
