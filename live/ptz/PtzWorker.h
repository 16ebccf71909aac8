#pragma once

// The PTZ panel's network side: one thread that owns the camera's ONVIF PTZ and imaging
// services and runs the panel's commands in order, so a slow or dead camera never blocks the
// GUI. The panel (GUI thread) queues jobs; the worker reports a finished camera load with
// UWM_PTZ_RESULT and the panel collects it with TakeLoaded. Repeated moves of a held button
// are coalesced while one is waiting, and a stop drops the moves still waiting before it, so
// it is never stuck behind a backlog and no move follows it.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace ptz {

// What the worker needs to reach a camera (copied from the camera row on the GUI thread).
struct CameraTarget {
    int cameraId = -1;
    std::string ip;
    std::string onvifPort;
    std::string user;
    std::string password;
};

// A finished camera load.
struct LoadResult {
    int cameraId = -1;
    int sliders[4] = {50, 50, 50, 50};  // brightness, contrast, saturation, sharpness
    bool imaging = false;               // the camera answered its imaging settings
};

enum class PresetOp { Set, Go, Remove };

class CPtzWorker {
public:
    explicit CPtzWorker(QObject* reportTo);
    ~CPtzWorker();
    CPtzWorker(const CPtzWorker&) = delete;
    CPtzWorker& operator=(const CPtzWorker&) = delete;

    void Load(const CameraTarget& target);
    void Move(int direction, int speed);
    void Stop();
    void Command(int command, int speed);
    void Preset(PresetOp op, int preset);
    // The speed (1-10) is scaled by the camera's focus range when the move runs, so a press that
    // comes before the camera has been read still moves at the camera's own speed.
    void FocusMove(bool minus, int speed);
    void FocusStop();
    // Slider positions in panel order (brightness, contrast, saturation, sharpness); the camera
    // gets only the latest positions when several wait.
    void SetImaging(const int positions[4]);

    // The last finished load, once.
    bool TakeLoaded(LoadResult& out);
    // Jobs waiting or running; tests wait for 0.
    int Pending() const;

private:
    enum class Kind { Load, Move, Stop, Command, Preset, FocusMove, FocusStop, Imaging };
    struct Job {
        Kind kind = Kind::Stop;
        int a = 0;
        int b = 0;
        int positions[4] = {};
        CameraTarget target;
    };
    static Job MakeJob(Kind kind) {
        Job j;
        j.kind = kind;
        return j;
    }
    void Push(Job job);
    void Run();
    void Execute(const Job& job);
    void DoLoad(const CameraTarget& target);
    void DoImaging(const int positions[4]);

    QObject* m_reportTo;  // the panel; it owns the worker and outlives the thread

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;      // guarded by m_lock
    bool m_bBusy = false;        // guarded by m_lock
    bool m_bQuit = false;        // guarded by m_lock
    bool m_bHaveLoaded = false;  // guarded by m_lock
    LoadResult m_loaded;         // guarded by m_lock

    struct Services;
    Services* m_pServices = nullptr;  // worker thread only
    std::thread m_thread;
};

}  // namespace ptz
