#pragma once

#include "KeyingDecoder.h"

#include <atomic>
#include <complex>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lexovo::morse {

// A KeyingDecoder that works on a thread of its own, so that reading a file can go on while what
// was read is decided. It is handed exactly what the decoder would be handed, in the same order,
// and decides exactly as the decoder would: only when its output appears differs. Memory stays
// bounded: the caller waits while too much is queued.
class KeyingThread {
public:
    KeyingThread(double lagSeconds, std::span<const std::string_view> letters,
                 std::span<const std::string_view> rareLetters = {});
    ~KeyingThread();
    KeyingThread(const KeyingThread&) = delete;
    KeyingThread& operator=(const KeyingThread&) = delete;

    void setModel(double dotSeconds, double unitSeconds, double tone, double noisePower);
    void hear(std::span<const std::complex<float>> values, double dumpSeconds);
    void flush();
    // Waits until everything handed on has been decided.
    void settle();

    // The Morse line decided since the last call.
    std::string take();
    // Everything decided so far ends in a silence as long as a word gap.
    bool wordEnded() const { return m_wordEnded.load(); }
    // Forgets what has been decided and not taken yet.
    void discard();

private:
    struct Job {
        enum class Kind { model, values, flush } kind;
        double dot = 0, unit = 0, tone = 0, noise = 0, dumpSeconds = 0;
        std::vector<std::complex<float>> values;
    };
    void post(Job job);
    void run();

    KeyingDecoder m_decoder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    std::size_t m_queuedValues = 0;
    bool m_busy = false;
    bool m_stopping = false;
    std::string m_decided;
    std::atomic<bool> m_wordEnded{false};
    std::thread m_thread;
};

} // namespace lexovo::morse
