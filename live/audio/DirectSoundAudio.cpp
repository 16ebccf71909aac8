#include "live/audio/DirectSoundAudio.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/log/Trace.h"
#include "live/audio/EchoCanceller.h"
#include "live/audio/PcmRing.h"

namespace {

constexpr int kSamples = CDirectSoundAudio::kFrameBytes / 2;
// The sound system's own buffer: two frames. It is always kept full, so every millisecond of it
// is delay; two frames still leave one 40 ms beat of slack for a late pull.
constexpr int kSinkBuffer = 2 * CDirectSoundAudio::kFrameBytes;
// At most this much waits to be played (80 ms), so a writer running ahead of the device clock
// cannot pile up delay; a block beyond it is dropped. The level the ring settles at when playback
// starts stays for good (pump and sink run at the same rate), so this bound is delay too.
constexpr int kMaxQueued = 2 * CDirectSoundAudio::kFrameBytes;

long long SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QAudioFormat PcmFormat() {
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

QAudioDevice PickDevice(const QList<QAudioDevice>& devices, const QAudioDevice& fallback,
                        const std::string& name) {
    if (name.empty()) {
        return fallback;
    }
    for (const QAudioDevice& d : devices) {
        if (d.description().toUtf8().contains(name.c_str())) {
            return d;
        }
    }
    return {};
}

}  // namespace

// Lives on the device thread: the Qt objects, and the ring the sink pulls from.
struct CDirectSoundAudio::Impl {
    class RingDevice : public QIODevice {
    public:
        explicit RingDevice(CDirectSoundAudio::Impl* impl) : m_pImpl(impl) {}
        bool isSequential() const override { return true; }
        qint64 bytesAvailable() const override { return kSinkBuffer + QIODevice::bytesAvailable(); }

    protected:
        qint64 readData(char* data, qint64 maxlen) override {
            const int n = static_cast<int>(maxlen) & ~1;
            int real = 0;
            {
                std::lock_guard<std::mutex> lock(m_pImpl->lock);
                real = m_pImpl->ring.Read(reinterpret_cast<unsigned char*>(data), n);
            }
            CDirectSoundAudio* owner = m_pImpl->owner;
            owner->m_nPulled += n;
            owner->m_nPlayed += real;
            owner->m_nSilenceTail = real > 0 ? n - real : owner->m_nSilenceTail + n;
            owner->m_nLastPullMs = SteadyMs();
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        CDirectSoundAudio::Impl* m_pImpl;
    };

    explicit Impl(CDirectSoundAudio* o) : owner(o), ring(kRingBytes) {}

    CDirectSoundAudio* owner;
    QThread thread;
    std::unique_ptr<QObject> context;  // lives on the thread; queued calls go through it
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<RingDevice> ringDevice;
    std::unique_ptr<QAudioSource> source;
    QIODevice* captureIo = nullptr;
    std::vector<unsigned char> captured;
    CEchoCanceller echo;  // held, not run: see EchoCanceller.h

    std::mutex lock;  // the ring
    CPcmRing ring;

    void OnCaptured() {
        if (captureIo == nullptr) {
            return;
        }
        const QByteArray bytes = captureIo->readAll();
        captured.insert(captured.end(), bytes.begin(), bytes.end());
        size_t off = 0;
        while (captured.size() - off >= static_cast<size_t>(kFrameBytes)) {
            int16_t frame[kSamples];
            std::memcpy(frame, captured.data() + off, kFrameBytes);
            off += kFrameBytes;
            ++owner->m_nCaptured;
            if (owner->m_pfnCapture != nullptr && owner->m_bCaptureOpen) {
                owner->m_pfnCapture(owner->m_nUser, reinterpret_cast<const unsigned char*>(frame),
                                    kFrameBytes);
            }
        }
        captured.erase(captured.begin(), captured.begin() + static_cast<std::ptrdiff_t>(off));
    }
};

CDirectSoundAudio::CDirectSoundAudio(const char* captureName, const char* playbackName)
    : m_pImpl(std::make_unique<Impl>(this)),
      m_szCaptureName(captureName ? std::string(captureName).substr(0, 255) : std::string()),
      m_szPlaybackName(playbackName ? std::string(playbackName).substr(0, 255) : std::string()) {
    m_pImpl->thread.setObjectName(QStringLiteral("sound device"));
    m_pImpl->context = std::make_unique<QObject>();
    m_pImpl->context->moveToThread(&m_pImpl->thread);
    m_pImpl->thread.start();
}

CDirectSoundAudio::~CDirectSoundAudio() {
    Close();
    RunOnDeviceThread([this] { m_pImpl->context.reset(); });
    m_pImpl->thread.quit();
    m_pImpl->thread.wait();
}

void CDirectSoundAudio::RunOnDeviceThread(const std::function<void()>& f) {
    if (QThread::currentThread() == &m_pImpl->thread) {
        f();
    } else if (m_pImpl->context) {
        // Handed over and waited for through our own lock rather than a blocking queued call:
        // the lock orders the caller's writes before f and f's writes before the return in a way
        // ThreadSanitizer sees (Qt's futex-based semaphore it cannot).
        struct Call {
            std::mutex lock;
            std::condition_variable cond;
            bool done = false;
        } call;
        { std::lock_guard g(call.lock); }
        QMetaObject::invokeMethod(
            m_pImpl->context.get(),
            [&call, &f] {
                { std::lock_guard g(call.lock); }
                f();
                std::lock_guard g(call.lock);
                call.done = true;
                call.cond.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock g(call.lock);
        call.cond.wait(g, [&] { return call.done; });
    }
}

int CDirectSoundAudio::Open(const char* captureName, const char* playbackName, CaptureCallback callback,
                            int user) {
    if (m_bOpen || m_bOpening.exchange(true)) {
        return -1;
    }
    m_bPlaybackOpen = false;
    m_bCaptureOpen = false;
    m_szCaptureName = captureName ? std::string(captureName).substr(0, 255) : std::string();
    m_szPlaybackName = playbackName ? std::string(playbackName).substr(0, 255) : std::string();
    m_pfnCapture = callback;
    m_nUser = user;
    RunOnDeviceThread([this] {
        const QAudioDevice device =
            PickDevice(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), m_szPlaybackName);
        if (device.isNull()) {
            TraceA(1, "sound: no playback device");
            return;
        }
        m_pImpl->sink = std::make_unique<QAudioSink>(device, PcmFormat());
        m_pImpl->sink->setBufferSize(kSinkBuffer);
        m_pImpl->ringDevice = std::make_unique<Impl::RingDevice>(m_pImpl.get());
        m_pImpl->ringDevice->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_bPlaybackOpen = true;
    });
    m_bOpen = m_bPlaybackOpen.load();
    m_bOpening = false;
    return 0;
}

int CDirectSoundAudio::Start() {
    if (!m_bOpen || m_bRunning) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_pImpl->lock);
        m_pImpl->ring.Reset();
    }
    m_nSilenceTail = kSinkBuffer;  // nothing of this run to play out yet
    m_bRunning = true;
    RunOnDeviceThread([this] {
        if (m_pImpl->sink) {
            // The PulseAudio sink keeps the buffer it was granted as the next request, and the
            // server grants less than asked each time: asked afresh, a restarted device does not
            // shrink its buffer until it is too small to be fed at all.
            m_pImpl->sink->setBufferSize(kSinkBuffer);
            m_pImpl->sink->start(m_pImpl->ringDevice.get());
            if (m_pImpl->sink->error() != QAudio::NoError) {
                TraceA(1, "sound: playback did not start (%d)", static_cast<int>(m_pImpl->sink->error()));
            }
        }
    });
    return 0;
}

int CDirectSoundAudio::Stop() {
    if (!m_bOpen || !m_bRunning) {
        return -1;
    }
    m_bRunning = false;
    RunOnDeviceThread([this] {
        if (m_pImpl->sink) {
            m_pImpl->sink->stop();
        }
    });
    return 0;
}

int CDirectSoundAudio::Close() {
    CloseCapture();
    if (m_bRunning) {
        Stop();
    }
    if (!m_bOpen) {
        return -1;
    }
    RunOnDeviceThread([this] {
        m_pImpl->sink.reset();
        m_pImpl->ringDevice.reset();
    });
    m_bPlaybackOpen = false;
    m_bOpen = false;
    return 0;
}

int CDirectSoundAudio::WritePlayback(const unsigned char* pcm, int bytes) {
    if (!m_bOpen || pcm == nullptr || bytes <= 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_pImpl->lock);
    if (m_pImpl->ring.Used() + bytes > kMaxQueued) {
        return -1;
    }
    return m_pImpl->ring.Write(pcm, bytes) ? 0 : -1;
}

bool CDirectSoundAudio::HasRoom() const {
    std::lock_guard<std::mutex> lock(m_pImpl->lock);
    return m_pImpl->ring.Used() + kFrameBytes <= kMaxQueued;
}

bool CDirectSoundAudio::HoldsSound() const {
    if (!m_bRunning || SteadyMs() - m_nLastPullMs > 500) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_pImpl->lock);
    return m_pImpl->ring.Used() > 0 || m_nSilenceTail < kSinkBuffer;
}

bool CDirectSoundAudio::HasCaptureDevice(const char* captureName) {
    return !PickDevice(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(),
                       captureName != nullptr ? captureName : "")
                .isNull();
}

int CDirectSoundAudio::OpenCapture() {
    if (m_bCaptureOpen) {
        return 0;
    }
    bool ok = false;
    RunOnDeviceThread([this, &ok] {
        const QAudioDevice device =
            PickDevice(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(), m_szCaptureName);
        if (device.isNull()) {
            TraceA(1, "sound: no capture device");
            return;
        }
        m_pImpl->source = std::make_unique<QAudioSource>(device, PcmFormat());
        m_pImpl->source->setBufferSize(kSinkBuffer);
        m_pImpl->captured.clear();
        m_pImpl->captureIo = m_pImpl->source->start();
        if (m_pImpl->captureIo == nullptr || m_pImpl->source->error() != QAudio::NoError) {
            TraceA(1, "sound: capture did not start");
            m_pImpl->captureIo = nullptr;
            m_pImpl->source.reset();
            return;
        }
        QObject::connect(m_pImpl->captureIo, &QIODevice::readyRead, m_pImpl->context.get(),
                         [impl = m_pImpl.get()] { impl->OnCaptured(); });
        ok = true;
    });
    m_bCaptureOpen = ok;
    return ok ? 0 : -1;
}

void CDirectSoundAudio::CloseCapture() {
    if (!m_bCaptureOpen.exchange(false)) {
        return;
    }
    RunOnDeviceThread([this] {
        if (m_pImpl->source) {
            m_pImpl->source->stop();
        }
        m_pImpl->captureIo = nullptr;
        m_pImpl->source.reset();
    });
}
