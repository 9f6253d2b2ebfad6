#include "MorseListener.h"

#include "Acquisition.h"
#include "DecodingStage.h"
#include "InputConditioner.h"
#include "MorseAlphabet.h"
#include "MorseTiming.h"
#include "PitchLock.h"
#include "TimingStage.h"
#include "ToneChannel.h"
#include "WindowToneStage.h"

#include <cctype>
#include <cmath>
#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexovo::morse {

namespace {

// The pitch a survey finds from the tone's phase is taken when it is this close to the one held,
// this share of the way.
constexpr double kPhaseFollowHz = 25;
constexpr double kPhaseFollowShare = 0.7;
// What is heard this long after the tone was last seen in the spectrum is noise.
constexpr double kHangSeconds = 0.5;
// The longest the sound is kept waiting for the sender's timing to be learnt; then the timing
// that fits best so far is taken, even where another fits as well.
constexpr double kLongestWaitForTiming = 30;
// The gaps' unit against the dot beyond which spacing is told as stretched (Farnsworth).
constexpr double kStretchedSpacing = 1.15;
// The baseband is handed to the decoder this much at a time.
constexpr double kHandOverSeconds = 0.25;

// The signs sent on the air (letters, digits, punctuation, procedure signs): only their codes
// are read as letters; those beyond the letters and digits come rarely.
struct KnownLetters {
    std::vector<std::string_view> all;
    std::vector<std::string_view> rare;
};

const KnownLetters& knownLetters()
{
    static const KnownLetters known = [] {
        KnownLetters result;
        for (const MorseSign& sign : morseAlphabet()) {
            result.all.push_back(sign.code);
            const bool letterOrDigit =
                sign.text.size() == 1 && std::isalnum(static_cast<unsigned char>(sign.text[0]));
            if (!letterOrDigit)
                result.rare.push_back(sign.code);
        }
        return result;
    }();
    return known;
}

} // namespace

// The chain: input conditioning → acquisition (decimation, and the sound held until a tone is
// found) → pitch lock → the tone's filter (mixing to baseband) → timing (with level tracking)
// → decoding; beside the filter, the window-tone reader once a tone at one of the window's
// pitches is found.
struct MorseListener::Chain {
    Chain(double rate, ListenerSettings settings)
        : inputRate(rate), conditioner(rate), acquisition(rate, settings.lookAheadSeconds / 2),
          lock(acquisition.outputRate()),
          decoding(knownLetters().all, knownLetters().rare, settings.lookAheadSeconds / 2,
                   settings.decideInBackground)
    {
    }

    void feed(std::span<const float> samples);
    void finish();
    void hearHop(std::span<const float> hop);
    void onEvents(std::size_t hopLength);
    void listenTo(std::span<const float> samples);
    void survey(bool ending = false);
    void decode(bool now);
    void settleOutput(bool ended);
    bool windowMode() const { return windowTones; }

    double inputRate;
    InputConditioner conditioner;
    Acquisition acquisition;
    PitchLock lock;
    std::optional<ToneChannel> filter;
    TimingStage timing;
    DecodingStage decoding;
    std::optional<WindowToneStage> window;
    bool windowTones = false; // the tone held is the window's sound

    std::vector<float> conditioned;
    std::vector<float> analysis; // at the analysis rate, not yet a whole hop
    std::vector<PitchEvent> events;
    std::vector<std::complex<float>> baseband; // heard, not yet decoded
    std::vector<char> decoded;                 // by the decoder, not yet handed out
    std::vector<char> windowRead;              // by the window-tone reader, likewise
    std::string out;                           // ready to be taken
    std::int64_t fedSamples = 0;
    bool finished = false;
};

void MorseListener::Chain::feed(std::span<const float> samples)
{
    fedSamples += std::int64_t(samples.size());
    conditioned.clear();
    conditioner.process(samples, conditioned);
    acquisition.process(conditioned, analysis);
    const auto hop = std::size_t(lock.hop());
    std::size_t at = 0;
    for (; at + hop <= analysis.size(); at += hop)
        hearHop(std::span<const float>(analysis.data() + at, hop));
    analysis.erase(analysis.begin(), analysis.begin() + std::ptrdiff_t(at));
    settleOutput(false);
}

void MorseListener::Chain::hearHop(std::span<const float> hop)
{
    events.clear();
    lock.process(hop, events);
    onEvents(hop.size());
    if (filter)
        listenTo(hop);
    else
        acquisition.hold(hop);
}

void MorseListener::Chain::onEvents(std::size_t hopLength)
{
    for (const PitchEvent& event : events) {
        if (event.kind == PitchEvent::Kind::lost) {
            // What was heard of the tone is decided; another may be found.
            // (Its timing too, when its few marks are all there is.)
            if (filter && !windowTones && !timing.established())
                timing.survey(*filter, true);
            decode(true);
            decoding.flush();
            if (window)
                window->finish(windowRead);
            settleOutput(true);
            baseband.clear();
            filter.reset();
            continue;
        }
        // The tone is heard from the oldest sound held, which starts before this hop by what is
        // held.
        const double rate = acquisition.outputRate();
        const double start =
            lock.nowSeconds() - double(hopLength + acquisition.heldSamples()) / rate;
        filter.emplace(rate);
        filter->tune(event.pitchHz);
        filter->setNoise(lock.noiseVariance());
        filter->startAt(start);
        timing.restart();
        window.reset();
        windowTones = false;
        if (isWindowDotPitch(event.pitchHz) || isWindowDashPitch(event.pitchHz)) {
            window.emplace(rate, event.pitchHz, start);
            window->setNoise(lock.noiseVariance());
        }
        acquisition.release([&](std::span<const float> piece) { listenTo(piece); });
    }
    if (filter) {
        // The lock follows the tone's drift; the filter listens where it says.
        if (filter->pitch() != lock.pitchHz())
            filter->tune(lock.pitchHz());
        filter->setNoise(lock.noiseVariance());
    }
}

void MorseListener::Chain::listenTo(std::span<const float> samples)
{
    if (!filter || samples.empty())
        return;
    const std::size_t before = baseband.size();
    filter->process(samples, baseband);
    // What is heard after the tone was last seen is noise: read as silence.
    const double quietAfter = lock.lastSeenSeconds() + kHangSeconds;
    if (filter->now() > quietAfter)
        std::fill(baseband.begin() + std::ptrdiff_t(before), baseband.end(), std::complex<float>{});
    if (window) {
        window->silenceAfter(quietAfter);
        window->process(samples, windowRead);
        windowTones = windowTones || window->verdict() == WindowToneReader::Verdict::window;
        if (window->verdict() == WindowToneReader::Verdict::other && !windowTones)
            window.reset();
    }
    if (windowTones) {
        baseband.clear();
        return;
    }
    if (timing.due(filter->now()))
        survey();
    decode(false);
    // Until the timing is known the sound waits, up to a limit.
    const auto waiting = std::size_t(kLongestWaitForTiming / filter->basebandSeconds());
    if (baseband.size() > waiting && timing.settle())
        decode(true);
    if (baseband.size() > waiting)
        baseband.erase(baseband.begin(), baseband.end() - std::ptrdiff_t(waiting));
}

void MorseListener::Chain::survey(bool ending)
{
    // The pitch, finer than the spectrum tells it: coherent reading wants the phase to hold
    // over a dash.
    const double error = filter->pitchError(timing.spanSeconds());
    if (std::abs(error) < kPhaseFollowHz) {
        filter->tune(filter->pitch() + kPhaseFollowShare * error);
        lock.follow(filter->pitch());
    }
    timing.survey(*filter, ending);
}

void MorseListener::Chain::decode(bool now)
{
    if (!filter || !timing.established() || timing.toneAmplitude() <= 0)
        return;
    // Handed on a part of a second at a time (to a decoder on another thread, each hand-over
    // costs), or at once when asked.
    if (!now && double(baseband.size()) * filter->basebandSeconds() < kHandOverSeconds)
        return;
    const Timing known = timing.timing();
    decoding.setValueSeconds(filter->basebandSeconds());
    decoding.setModel(known.dotSeconds, known.unitSeconds, timing.toneAmplitude(),
                      filter->basebandNoisePower());
    decoding.process(baseband, decoded);
    baseband.clear();
}

void MorseListener::Chain::settleOutput(bool ended)
{
    // While a tone at one of the window's pitches may yet turn out to be the window's sound,
    // what either reader has read waits; then the window's reading or the decoder's is handed
    // out and the other's dropped.
    const std::string late = decoding.take();
    decoded.insert(decoded.end(), late.begin(), late.end());
    if (windowTones) {
        decoded.clear();
        decoding.discard();
        out.append(windowRead.begin(), windowRead.end());
        windowRead.clear();
        return;
    }
    if (window && !ended)
        return;
    windowRead.clear();
    out.append(decoded.begin(), decoded.end());
    decoded.clear();
}

void MorseListener::Chain::finish()
{
    // What the decimation holds of the last samples: a recording may end right at its last
    // tone, which then ends only here.
    acquisition.flush(analysis);
    const auto hop = std::size_t(lock.hop());
    std::size_t at = 0;
    for (; at + hop <= analysis.size(); at += hop)
        hearHop(std::span<const float>(analysis.data() + at, hop));
    analysis.erase(analysis.begin(), analysis.begin() + std::ptrdiff_t(at));
    // The last part-hop: analysed padded with silence, heard as it is.
    events.clear();
    lock.finish(analysis, events);
    onEvents(analysis.size());
    listenTo(analysis);
    analysis.clear();
    if (filter && !windowTones) {
        // The last seconds looked at once more; when the timing is not known yet, what is held
        // is all there will be to learn it from.
        survey(!timing.established());
        decode(true);
    }
    decoding.flush();
    decoding.settle();
    if (window) {
        window->finish(windowRead);
        windowTones = windowTones || window->verdict() == WindowToneReader::Verdict::window;
    }
    finished = true;
    settleOutput(true);
}

MorseListener::MorseListener(double sampleRate, ListenerSettings settings)
    : m(std::make_unique<Chain>(sampleRate, settings))
{
}

MorseListener::~MorseListener() = default;

void MorseListener::feed(std::span<const float> samples)
{
    if (!m->finished)
        m->feed(samples);
}

void MorseListener::finish()
{
    if (!m->finished)
        m->finish();
}

std::string MorseListener::takeMorse()
{
    m->settleOutput(m->finished);
    std::string piece;
    piece.swap(m->out);
    return piece;
}

bool MorseListener::wordEnded() const
{
    return m->windowTones && m->window ? m->window->wordEnded() : m->decoding.wordEnded();
}

Heard MorseListener::heard() const
{
    Heard heard;
    heard.pitchHz = m->lock.pitchHz();
    if (m->windowTones) {
        heard.windowTones = true;
        heard.pitchHz = kWindowDotHz;
        heard.dashPitchHz = kWindowDashHz;
        heard.wpm = heard.overallWpm = wpmOfDot(kWindowSlotSeconds);
        return heard;
    }
    if (m->timing.established()) {
        const Timing known = m->timing.timing();
        heard.wpm = wpmOfDot(known.dotSeconds);
        // Farnsworth spacing is told only where the gaps are clearly stretched.
        heard.overallWpm = known.unitSeconds > kStretchedSpacing * known.dotSeconds
                               ? overallWpmOf(known.dotSeconds, known.unitSeconds)
                               : heard.wpm;
    }
    return heard;
}

double MorseListener::seconds() const
{
    return double(m->fedSamples) / m->inputRate;
}

} // namespace lexovo::morse
