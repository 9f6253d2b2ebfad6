#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;

namespace lexovo {

// A stream the sound server has not started within this time counts as a sound that cannot be
// played.
inline constexpr std::chrono::milliseconds kSoundStartLimit{2000};

// A thread for the audio sinks of one sound output. Qt's PulseAudio sink waits inside
// QAudioSink::start() until the sound server has set the new stream up, with no time limit, and
// nothing can end that wait from outside; PipeWire's PulseAudio server without its session
// manager accepts a stream and never sets it up. Sinks are therefore started on this thread only,
// through runStart(), and whoever waits for a sound asks heldByServer(): once a start has taken
// longer than kSoundStartLimit, the thread is left to the server and the sound counts as one that
// cannot be played. Should the server finish the start after all, the thread is taken up again.
//
// A thread the server still holds when the process ends would make the sound library's own
// clean-up abort the process; the process then ends without it (see SoundThread.cpp).
class SoundThread {
public:
    explicit SoundThread(const QString& name);
    // Ends the thread once what was posted to it has run, and gives the sound server a moment to
    // answer the closing of its streams; a thread the server holds is left behind, and so is one
    // still in a start after half a second.
    ~SoundThread();
    SoundThread(const SoundThread&) = delete;
    SoundThread& operator=(const SoundThread&) = delete;

    // An object living on the thread, for posting work there.
    QObject* context() const;

    // Moves an object of no parent to the thread, which then owns it: it is deleted there once the
    // thread's event loop has ended, after everything posted to it has run. Qt's PulseAudio
    // source and sink run their thread's posted events as they are destroyed, so a deletion
    // posted like any other work could run in the middle of an earlier call, on an object that
    // call is still using.
    void adopt(QObject* object);

    // On the thread: runs start, which starts a sink. Returns false when the start took so long
    // that its sound has been given up meanwhile: the caller then stops and drops the sink.
    bool runStart(const std::function<void()>& start);

    // From any thread: whether the sound server holds the thread, in a start past the limit.
    bool heldByServer() const;
    // From any thread: when the start under way will be past the limit; nothing when no start
    // is under way or the thread is held already.
    std::optional<std::chrono::steady_clock::time_point> startDeadline() const;

    // Called from the thread when a start begins, so that waiters can look at its deadline.
    void setStartObserver(std::function<void()> observer);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace lexovo
