#include "SoundThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

namespace lexovo {

namespace {

// Sound threads that the sound server holds in this process.
std::atomic<int> g_heldThreads = 0;

// At the end of the process, a thread held inside Qt's sound library still waits on the
// library's lock and condition; the library's clean-up (a static destructor) frees them under it,
// and libpulse then aborts the process ("pthread_mutex_destroy ... failed"), or waits for ever
// on the condition. The program's own clean-up has run by then: the process ends here instead,
// with the status it was ending with. Registered on the first hold, after the sound library has
// set itself up, so it runs before that library's clean-up.
void endBeforeSoundCleanUp(int status, void*)
{
    if (g_heldThreads.load() > 0) {
        std::fflush(nullptr);
        _exit(status);
    }
}

void countHeld(int change)
{
    static std::once_flag registered;
    if (change > 0)
        std::call_once(registered, [] { on_exit(endBeforeSoundCleanUp, nullptr); });
    g_heldThreads += change;
}

constexpr int kEndWaitMs = 500;
// How long the sound server takes to answer the closing of the last stream. Qt's sound library
// tears its connection down at the end of the process without taking its own lock, and crashed
// when the connection's thread was handling such an answer just then (seen in 2% of the runs of
// a program that ended right after its speech was stopped, and in none with this pause).
constexpr int kServerAnswerMs = 100;

} // namespace

struct SoundThread::Shared {
    std::mutex mutex;
    QThread* thread = nullptr;
    QObject* context = nullptr;
    std::vector<QObject*> adopted;
    std::optional<std::chrono::steady_clock::time_point> startedAt; // a start under way
    bool everStarted = false;
    bool held = false;
    std::function<void()> observer;

    // Call with the mutex held.
    bool checkHeld()
    {
        if (!held && startedAt &&
            std::chrono::steady_clock::now() - *startedAt > kSoundStartLimit) {
            held = true;
            countHeld(1);
        }
        return held;
    }

    // On the thread, once its event loop has ended: the newest first, as members go.
    void deleteAdopted()
    {
        std::vector<QObject*> objects;
        {
            const std::lock_guard lock(mutex);
            objects.swap(adopted);
        }
        for (auto object = objects.rbegin(); object != objects.rend(); ++object)
            delete *object;
        delete context;
    }
};

namespace {

class LoopThread : public QThread {
public:
    explicit LoopThread(std::function<void()> afterLoop) : m_afterLoop(std::move(afterLoop)) {}

protected:
    void run() override
    {
        exec();
        m_afterLoop();
    }

private:
    std::function<void()> m_afterLoop;
};

} // namespace

SoundThread::SoundThread(const QString& name) : m_shared(std::make_shared<Shared>())
{
    // The thread keeps the shared part for as long as it runs, which may be longer than this.
    m_shared->thread = new LoopThread([shared = m_shared] { shared->deleteAdopted(); });
    m_shared->thread->setObjectName(name);
    m_shared->context = new QObject;
    m_shared->context->moveToThread(m_shared->thread);
    m_shared->thread->start();
}

SoundThread::~SoundThread()
{
    QMetaObject::invokeMethod(
        m_shared->context, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    if (!heldByServer()) {
        // A thread busy with anything but a start ends soon; one still in a start after a while
        // is most likely held by the server, and the caller is not kept waiting for the limit.
        if (m_shared->thread->wait(QDeadlineTimer(kEndWaitMs)) ||
            (!startDeadline() && m_shared->thread->wait())) {
            delete m_shared->thread;
            if (m_shared->everStarted)
                QThread::msleep(kServerAnswerMs);
            return;
        }
    }
    // Left behind, and so never deleted: it ends by itself should the server let it go.
    const std::lock_guard lock(m_shared->mutex);
    m_shared->observer = nullptr;
    if (!m_shared->held) {
        m_shared->held = true;
        countHeld(1);
    }
}

QObject* SoundThread::context() const
{
    return m_shared->context;
}

void SoundThread::adopt(QObject* object)
{
    object->moveToThread(m_shared->thread);
    const std::lock_guard lock(m_shared->mutex);
    m_shared->adopted.push_back(object);
}

bool SoundThread::runStart(const std::function<void()>& start)
{
    // This object may be gone by the time a held start comes back: only the shared part is used
    // after the start.
    const std::shared_ptr<Shared> shared = m_shared;
    std::function<void()> observer;
    {
        const std::lock_guard lock(shared->mutex);
        shared->startedAt = std::chrono::steady_clock::now();
        shared->everStarted = true;
        observer = shared->observer;
    }
    if (observer)
        observer();
    start();
    const std::lock_guard lock(shared->mutex);
    shared->startedAt.reset();
    if (!shared->held)
        return true;
    shared->held = false;
    countHeld(-1);
    return false;
}

bool SoundThread::heldByServer() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->checkHeld();
}

std::optional<std::chrono::steady_clock::time_point> SoundThread::startDeadline() const
{
    const std::lock_guard lock(m_shared->mutex);
    if (m_shared->held || !m_shared->startedAt)
        return std::nullopt;
    return *m_shared->startedAt + kSoundStartLimit;
}

void SoundThread::setStartObserver(std::function<void()> observer)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->observer = std::move(observer);
}

} // namespace lexovo
