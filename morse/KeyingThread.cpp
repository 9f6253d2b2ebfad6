/*
 * Runs a KeyingDecoder on a worker thread fed from a mutex-guarded job queue. setModel, hear and
 * flush each post a Job; run takes the jobs one at a time in order, calls the decoder without
 * holding the lock, then appends its output to m_decided for take. A single condition variable
 * signals every change, waking posters that wait for room, settle waiting for an idle queue, and
 * the worker waiting for jobs.
 */
#include "KeyingThread.h"

namespace lexovo::morse {

namespace {

// The most baseband values queued before the caller waits: about half a minute of sound.
constexpr std::size_t kMostQueued = 32768;

} // namespace

// m_thread is the last member declared, so run starts only after the decoder, mutex and queue
// exist.
KeyingThread::KeyingThread(double lagSeconds, std::span<const std::string_view> letters,
                           std::span<const std::string_view> rareLetters)
    : m_decoder(lagSeconds, letters, rareLetters), m_thread([this] { run(); })
{
}

KeyingThread::~KeyingThread()
{
    {
        std::lock_guard lock(m_mutex);
        // Once this is set, run returns at its next wait, so any jobs still queued are never done.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void KeyingThread::post(Job job)
{
    std::unique_lock lock(m_mutex);
    // Room is checked before the job is added, so one large job can take the count past
    // kMostQueued; the stopping test keeps posters from waiting forever.
    m_changed.wait(lock, [&] { return m_queuedValues < kMostQueued || m_stopping; });
    m_queuedValues += job.values.size();
    m_jobs.push_back(std::move(job));
    lock.unlock();
    m_changed.notify_all();
}

void KeyingThread::setModel(double dotSeconds, double unitSeconds, double tone, double noisePower)
{
    post({.kind = Job::Kind::model,
          .dot = dotSeconds,
          .unit = unitSeconds,
          .tone = tone,
          .noise = noisePower,
          .values = {}});
}

void KeyingThread::hear(std::span<const std::complex<float>> values, double dumpSeconds)
{
    if (!values.empty())
        post({.kind = Job::Kind::values,
              .dumpSeconds = dumpSeconds,
              .values = {values.begin(), values.end()}});
}

void KeyingThread::flush()
{
    post({.kind = Job::Kind::flush, .values = {}});
}

void KeyingThread::settle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return (m_jobs.empty() && !m_busy) || m_stopping; });
}

std::string KeyingThread::take()
{
    std::lock_guard lock(m_mutex);
    std::string taken;
    taken.swap(m_decided);
    return taken;
}

void KeyingThread::discard()
{
    settle();
    std::lock_guard lock(m_mutex);
    m_decided.clear();
}

void KeyingThread::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_jobs.empty() || m_stopping; });
        if (m_stopping)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_queuedValues -= job.values.size();
        // m_busy covers the job after it has left the queue, so settle does not return while the
        // decoder is still working on it.
        m_busy = true;
        lock.unlock();
        m_changed.notify_all();
        switch (job.kind) {
        case Job::Kind::model:
            m_decoder.setModel(job.dot, job.unit, job.tone, job.noise);
            break;
        case Job::Kind::values:
            m_decoder.hear(job.values, job.dumpSeconds);
            break;
        case Job::Kind::flush:
            m_decoder.flush();
            break;
        }
        lock.lock();
        m_decided += m_decoder.output();
        m_decoder.output().clear();
        m_wordEnded = m_decoder.wordEnded();
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace lexovo::morse
