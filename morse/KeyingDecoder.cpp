#include "KeyingDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace lexovo::morse {

namespace {

constexpr double kNever = -std::numeric_limits<double>::infinity();
// Blocks per dot: fine enough to place an edge within a third of a dot.
constexpr double kBlocksPerDot = 3;
// Outside this range of blocks per dot (the speed has changed a lot) a new session starts.
constexpr double kFewestBlocksPerDot = 0.6 * kBlocksPerDot;
constexpr double kMostBlocksPerDot = 2 * kBlocksPerDot;
// How far a piece's length may stray from its nominal length, as a spread of its logarithm.
constexpr double kLengthSpread = 0.25;
// Each piece's prior weight (its natural logarithm): after a mark another follows in seven
// letters out of ten; a letter ends one in a word of about five letters.
constexpr double kElementGapPrior = -0.36;
constexpr double kLetterGapPrior = -1.4;
constexpr double kWordGapPrior = -2.8;
// And each letter's: one of the 36 letters and digits, alike. A cutting with a letter more (a
// spurious dot in a gap) must be that much likelier in the sound. A punctuation mark or a
// procedure sign comes about ten times less often than a letter in real traffic.
constexpr double kLetterPrior = -3.6;
constexpr double kRareLetterPrior = kLetterPrior - 2.3;
constexpr double kPausePrior = -2;
constexpr double kCarrierPrior = -6;
// Paths less likely than the best by more than this (natural log) are not followed.
constexpr double kBeam = 30;
// The highest signal-to-noise ratio per block the model believes (13 dB): with a clean tone
// the slightest drift of its phase over a dash would otherwise outweigh every length.
constexpr double kMostSurePerBlock = 20;
// The longest stretch of a mark whose phase is taken to hold, in dots.
constexpr double kCoherentDots = 1.5;

// The natural logarithm to about 0.004, several times faster than std::log.
[[gnu::always_inline]] inline double quickLog(double x)
{
    // x = m * 2^e with m in [1, 2), read from the number's bits; ln m from the series of
    // artanh about sqrt(2).
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int exponent = int((bits >> 52) & 0x7ff) - 1023;
    const double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    const double t = (m - std::numbers::sqrt2) / (m + std::numbers::sqrt2);
    const double t2 = t * t;
    return (exponent + 0.5) * std::numbers::ln2 +
           2 * t * (1 + t2 * (1.0 / 3 + t2 * (0.2 + t2 / 7)));
}

// ln I0(x), the modified Bessel function of order zero (Abramowitz and Stegun 9.8.1-2).
[[gnu::always_inline]] inline double logBesselI0(double x)
{
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return quickLog(
            1 + t * (3.5156229 +
                     t * (3.0899424 +
                          t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    return x - 0.5 * quickLog(2 * std::numbers::pi * x) + 1 / (8 * x);
}

double lengthScore(double blocks, double nominal)
{
    const double off = std::log(blocks / nominal);
    return -off * off / (2 * kLengthSpread * kLengthSpread);
}

} // namespace

KeyingDecoder::KeyingDecoder(double lagSeconds, std::span<const std::string_view> letters,
                             std::span<const std::string_view> rareLetters)
    : m_lag(lagSeconds), m_nodes(1)
{
    for (const std::string_view code : letters) {
        int node = 0;
        for (const char element : code) {
            const int branch = element == '-';
            if (m_nodes[std::size_t(node)].child[branch] < 0) {
                m_nodes[std::size_t(node)].child[branch] = int(m_nodes.size());
                m_nodes.emplace_back();
            }
            node = m_nodes[std::size_t(node)].child[branch];
        }
        Node& letter = m_nodes[std::size_t(node)];
        letter.letter = node != 0;
        letter.prior = std::find(rareLetters.begin(), rareLetters.end(), code) != rareLetters.end()
                           ? kRareLetterPrior
                           : kLetterPrior;
    }
    m_committedState = wordGapState();
}

void KeyingDecoder::setModel(double dotSeconds, double unitSeconds, double tone, double noisePower)
{
    m_dot = dotSeconds;
    m_unit = std::max(unitSeconds, dotSeconds);
    m_tone = tone;
    m_noisePower = noisePower;
    if (m_inSession) {
        const double perDot = m_dot / m_blockSeconds;
        if (perDot < kFewestBlocksPerDot || perDot > kMostBlocksPerDot) {
            // What is not decided yet (the sound since the speed changed, most likely) is heard
            // again in a session with blocks to suit the new speed, from the last decision.
            std::vector<std::complex<float>> undecided(m_undecided.begin(), m_undecided.end());
            m_undecided.clear();
            m_inSession = false;
            hear(undecided, m_dumpSeconds);
        } else {
            updateTables();
        }
    }
}

void KeyingDecoder::startSession()
{
    m_inSession = true;
    m_blocks = 0;
    m_committed = 0;
    m_partial = {};
    m_partialCount = 0;
    m_tableDot = 0;
    m_tableUnit = 0;
    updateTables();
    m_sums[ring(0)] = {};
    startFrom(0, m_committedState);
}

void KeyingDecoder::clearAt(std::int64_t j)
{
    // Only the states given a score when the ring last passed here need clearing.
    std::vector<State>& touched = m_touched[ring(j)];
    for (const State s : touched)
        step(j, s) = Step{kNever, 0, Piece::pause, 0};
    touched.clear();
}

void KeyingDecoder::startFrom(std::int64_t j, State state)
{
    // Every cutting passes through the decided point, which scores nothing.
    clearAt(j);
    step(j, state) = Step{0, 0, Piece::pause, state};
    m_touched[ring(j)].push_back(state);
    finish(j);
}

void KeyingDecoder::updateTables()
{
    const double dot = m_dot / m_blockSeconds;
    const double unit = m_unit / m_blockSeconds;
    if (std::abs(dot - m_tableDot) < 0.03 * dot && std::abs(unit - m_tableUnit) < 0.03 * unit)
        return;
    // A timing far from the one the undecided stretch was weighed with (the first signs of
    // Farnsworth spacing, a new speed) has it weighed again.
    const bool reweigh =
        std::abs(dot - m_tableDot) > 0.15 * dot || std::abs(unit - m_tableUnit) > 0.15 * unit;
    m_tableDot = dot;
    m_tableUnit = unit;
    // Each piece: its nominal length, the lengths it may have (in nominal lengths), its prior
    // weight, and up to which length it is scored by how far it strays from the nominal (0: not
    // at all; flat beyond). Silences and tones longer than any piece are a word gap or a carrier
    // followed by pauses or more carrier.
    const struct {
        Piece piece;
        double nominal;
        double from, to;
        double prior;
        double shapedTo;
    } kinds[] = {
        {Piece::dot, dot, 0.4, 2.2, 0, 2.2},
        {Piece::dash, 3 * dot, 0.5, 2.0, 0, 2.0},
        {Piece::carrier, 6 * dot, 1.0, 1.1, kCarrierPrior, 0},
        {Piece::elementGap, dot, 0.4, 2.5, kElementGapPrior, 2.5},
        {Piece::letterGap, 3 * unit, 0.4, 2.33, kLetterGapPrior, 2.33},
        {Piece::wordGap, 7 * unit, 0.35, 1.5, kWordGapPrior, 1.0},
        {Piece::pause, 7 * unit, 0, 1.0, kPausePrior, 0},
    };
    m_longest = 1;
    for (const auto& kind : kinds) {
        Lengths& lengths = m_lengths[int(kind.piece)];
        lengths.shortest =
            std::max<std::int32_t>(2, std::int32_t(std::floor(kind.nominal * kind.from)));
        lengths.longest =
            std::max(lengths.shortest, std::int32_t(std::ceil(kind.nominal * kind.to)));
        lengths.score.assign(std::size_t(lengths.longest) + 1, kNever);
        for (std::int32_t d = lengths.shortest; d <= lengths.longest; ++d)
            lengths.score[std::size_t(d)] =
                kind.prior +
                (kind.shapedTo > 0
                     ? lengthScore(std::min(double(d), kind.shapedTo * kind.nominal), kind.nominal)
                     : 0);
        m_longest = std::max(m_longest, lengths.longest);
    }
    m_longestMark =
        std::max(m_lengths[int(Piece::dash)].longest, m_lengths[int(Piece::carrier)].longest);
    // Where each length of mark is cut into pieces whose phase holds (see toneEvidence()).
    m_pieceEnds.assign(std::size_t(m_longestMark) + 1, {});
    for (std::int32_t d = 1; d <= m_longestMark; ++d) {
        const auto pieces =
            std::max<std::int32_t>(1, std::int32_t(std::lround(d / (kCoherentDots * dot))));
        for (std::int32_t k = 1; k <= pieces; ++k)
            m_pieceEnds[std::size_t(d)].push_back(d * k / pieces);
    }
    const auto lag = std::int32_t(std::ceil(m_lag / m_blockSeconds));
    // Room for the lag, a piece of the longest kind before it, and the stretch awaiting its
    // decision.
    // A power of two, so that a place in the ring is found without dividing.
    const std::size_t wanted = std::bit_ceil(std::size_t(2 * lag + 3 * m_longest + 16));
    if (wanted > m_capacity) {
        // A bigger ring: what is undecided is weighed again in it.
        std::vector<std::complex<double>> sums(wanted);
        for (std::int64_t j = m_committed; j <= m_blocks && !m_sums.empty(); ++j)
            sums[std::size_t(j) & (wanted - 1)] = m_sums[ring(j)];
        m_sums.swap(sums);
        m_capacity = wanted;
        m_steps.assign(wanted * states(), Step{kNever, 0, Piece::pause, 0});
        m_aliveMarks.assign(wanted, {});
        m_aliveGaps.assign(wanted, {});
        m_touched.assign(wanted, {});
        m_letterEnd.assign(wanted, {kNever, 0});
        startFrom(m_committed, m_committedState);
        if (m_blocks > m_committed)
            recompute(m_committed + 1);
    } else if (reweigh && m_blocks > m_committed) {
        startFrom(m_committed, m_committedState);
        recompute(m_committed + 1);
    }
}

void KeyingDecoder::finish(std::int64_t j)
{
    // The states worth following on from here, marks and gaps apart, and the best way to have
    // just completed a letter (or a carrier) for the letter and word gaps to follow.
    const Step* here = &m_steps[ring(j) * states()];
    const std::vector<State>& touched = m_touched[ring(j)];
    double best = kNever;
    for (const State s : touched)
        best = std::max(best, here[s].score);
    std::vector<State>& marks = m_aliveMarks[ring(j)];
    std::vector<State>& gaps = m_aliveGaps[ring(j)];
    marks.clear();
    gaps.clear();
    LetterEnd& letterEnd = m_letterEnd[ring(j)];
    letterEnd = {kNever, 0};
    const auto nodes = State(m_nodes.size());
    for (const State s : touched) {
        const double score = here[s].score;
        if (score == kNever || score < best - kBeam)
            continue;
        const bool mark = s < nodes || s == carrierState();
        (mark ? marks : gaps).push_back(s);
        if (!mark)
            continue;
        const double prior = s == carrierState() ? kLetterPrior
                             : m_nodes[s].letter ? m_nodes[s].prior
                                                 : kNever;
        if (score + prior > letterEnd.score)
            letterEnd = {score + prior, s};
    }
}

void KeyingDecoder::computeAt(std::int64_t j)
{
    clearAt(j);
    Step* here = &m_steps[ring(j) * states()];
    std::vector<State>& touched = m_touched[ring(j)];
    const auto reach = std::int32_t(std::min<std::int64_t>(m_longest, j - m_committed));
    const auto offer = [here, &touched](State to, double score, Piece piece, std::int32_t d,
                                        State from) {
        if (score <= here[to].score)
            return;
        if (here[to].score == kNever)
            touched.push_back(to);
        here[to] = Step{score, d, piece, from};
    };
    const auto lengthsOf = [this](Piece piece) -> const Lengths& { return m_lengths[int(piece)]; };
    const auto nodes = State(m_nodes.size());
    const State carrier = carrierState();

    // Marks ending here, from the gaps alive where they would start. How much likelier a tone
    // is than noise alone over each, its phase held: the blocks' sum against a tone of that many
    // blocks with an unknown phase.
    const double blockNoise =
        std::max(m_noisePower / m_blockDumps, m_tone * m_tone / kMostSurePerBlock);
    const bool heard = m_tone > 0 && blockNoise > 0;
    const double perBlock = heard ? m_tone * m_tone / blockNoise : 0;
    const double gain = heard ? 2 * m_tone / blockNoise : 0;
    const Lengths& dots = lengthsOf(Piece::dot);
    const Lengths& dashes = lengthsOf(Piece::dash);
    const Lengths& carriers = lengthsOf(Piece::carrier);
    for (std::int32_t d = dots.shortest; d <= std::min(m_longestMark, reach); ++d) {
        const std::int64_t from = j - d;
        const double dot = d <= dots.longest ? dots.score[std::size_t(d)] : kNever;
        const double dash = d <= dashes.longest ? dashes.score[std::size_t(d)] : kNever;
        const double longTone = d >= carriers.shortest && d <= carriers.longest
                                    ? carriers.score[std::size_t(d)]
                                    : kNever;
        const std::vector<State>& gaps = m_aliveGaps[ring(from)];
        const Step& carrierBefore = step(from, carrier);
        if (gaps.empty() && carrierBefore.score == kNever)
            continue;
        const double tone = heard ? toneEvidence(from, j, gain) - d * perBlock : 0;
        for (const State s : gaps) {
            const double before = step(from, s).score;
            const Node& node = s < 2 * nodes ? m_nodes[s - nodes] : m_nodes[0];
            if (dot != kNever && node.child[0] >= 0)
                offer(markState(node.child[0]), before + dot + tone, Piece::dot, d, s);
            if (dash != kNever && node.child[1] >= 0)
                offer(markState(node.child[1]), before + dash + tone, Piece::dash, d, s);
            if (longTone != kNever && s >= 2 * nodes)
                offer(carrier, before + longTone + tone, Piece::carrier, d, s);
        }
        if (longTone != kNever && carrierBefore.score != kNever)
            offer(carrier, carrierBefore.score + longTone + tone, Piece::carrier, d, carrier);
    }

    // Gaps inside a letter, after the marks alive where they would start.
    const Lengths& elementGaps = lengthsOf(Piece::elementGap);
    for (std::int32_t d = elementGaps.shortest; d <= std::min(elementGaps.longest, reach); ++d) {
        const std::int64_t from = j - d;
        for (const State s : m_aliveMarks[ring(from)]) {
            if (s == carrier)
                continue;
            const Node& node = m_nodes[s];
            if (node.child[0] >= 0 || node.child[1] >= 0)
                offer(gapState(s), step(from, s).score + elementGaps.score[std::size_t(d)],
                      Piece::elementGap, d, s);
        }
    }

    // Letter and word gaps, after the best completed letter where they would start.
    for (const Piece piece : {Piece::letterGap, Piece::wordGap}) {
        const Lengths& gaps = lengthsOf(piece);
        const State to = piece == Piece::letterGap ? letterGapState() : wordGapState();
        for (std::int32_t d = gaps.shortest; d <= std::min(gaps.longest, reach); ++d) {
            const LetterEnd& end = m_letterEnd[ring(j - d)];
            if (end.score != kNever)
                offer(to, end.score + gaps.score[std::size_t(d)], piece, d, end.state);
        }
    }

    // A long silence goes on.
    const Lengths& pauses = lengthsOf(Piece::pause);
    for (std::int32_t d = pauses.shortest; d <= std::min(pauses.longest, reach); ++d) {
        const Step& before = step(j - d, wordGapState());
        if (before.score != kNever)
            offer(wordGapState(), before.score + pauses.score[std::size_t(d)], Piece::pause, d,
                  wordGapState());
    }
    finish(j);
}

double KeyingDecoder::toneEvidence(std::int64_t from, std::int64_t to, double gain) const
{
    // The tone's phase is taken to hold over a dot and a half, no longer: a pitch a little off
    // (drifting, or not yet followed) turns it over a long dash. Longer marks are weighed in
    // pieces of about that length.
    const auto blocks = std::size_t(to - from);
    if (blocks >= m_pieceEnds.size())
        return logBesselI0(gain * std::sqrt(std::norm(m_sums[ring(to)] - m_sums[ring(from)])));
    double evidence = 0;
    std::complex<double> before = m_sums[ring(from)];
    for (const std::int32_t end : m_pieceEnds[blocks]) {
        const std::complex<double> after = m_sums[ring(from + end)];
        evidence += logBesselI0(gain * std::sqrt(std::norm(after - before)));
        before = after;
    }
    return evidence;
}

double KeyingDecoder::openTone(std::int64_t from) const
{
    if (from >= m_blocks || m_tone <= 0)
        return 0;
    const double blockNoise =
        std::max(m_noisePower / m_blockDumps, m_tone * m_tone / kMostSurePerBlock);
    const double d = double(m_blocks - from);
    return toneEvidence(from, m_blocks, 2 * m_tone / blockNoise) - d * m_tone * m_tone / blockNoise;
}

void KeyingDecoder::recompute(std::int64_t from)
{
    for (std::int64_t j = from; j <= m_blocks; ++j)
        computeAt(j);
}

KeyingDecoder::State KeyingDecoder::bestAt(std::int64_t j) const
{
    State best = wordGapState();
    for (const auto* alive : {&m_aliveMarks[ring(j)], &m_aliveGaps[ring(j)]})
        for (const State s : *alive)
            if (step(j, s).score > step(j, best).score)
                best = s;
    return best;
}

void KeyingDecoder::addBlock(std::complex<double> block)
{
    const std::complex<double> before = m_sums[ring(m_blocks)];
    ++m_blocks;
    m_sums[ring(m_blocks)] = before + block;
    computeAt(m_blocks);

    // Now and then, what lies a lag back is decided.
    const auto lag = std::int64_t(std::ceil(m_lag / m_blockSeconds));
    const std::int64_t often = std::max<std::int64_t>(lag / 4, 1);
    if (m_blocks % often != 0)
        return;
    if (m_blocks - m_committed >= lag + often)
        commit(m_blocks - lag, false);
    // A silence as long as a word gap going on: everything before it is decided and its last
    // letter complete (whether the silence is a letter gap or a word gap is decided when it
    // ends: the timing may yet turn out to be stretched).
    if (!m_wordEnded) {
        const State best = bestAt(m_blocks);
        const Step& last = step(m_blocks, best);
        if (best == wordGapState() && last.piece == Piece::wordGap &&
            last.blocks >= 7 * m_tableUnit && last.blocks >= lag / 2) {
            commit(m_blocks - last.blocks, false);
            if (m_committed == m_blocks - last.blocks) {
                endLetter();
                m_wordEnded = m_wroteLetter;
            }
        }
    }
}

std::vector<KeyingDecoder::Cut> KeyingDecoder::bestCutting(bool ended) const
{
    // The best cutting up to now may end in a piece that is not over yet (a gap too short so far
    // to be a letter gap, say): each state of the last stretch is weighed with what follows it
    // taken as the start of its next piece, a gap or a tone, whatever its length.
    State s = wordGapState();
    std::int64_t j = m_blocks;
    double best = kNever;
    const std::int64_t earliest = std::max(m_committed, m_blocks - m_longest);
    const auto nodes = State(m_nodes.size());
    for (std::int64_t k = m_blocks; k >= earliest; --k) {
        // When the sound has ended, a tone at its end is over: it is read as the piece it is,
        // not weighed as the start of one.
        const double toneSince = ended ? 0 : openTone(k);
        for (const auto* alive : {&m_aliveMarks[ring(k)], &m_aliveGaps[ring(k)]}) {
            for (const State state : *alive) {
                const bool mark = state < nodes || state == carrierState();
                // A gap inside a letter, or a letter gap, with quiet after it that would make it
                // longer than such a gap can be, does not end here: the letter does not go on
                // into the quiet.
                if (!mark && state != wordGapState() && toneSince <= 0) {
                    const Piece kind =
                        state == letterGapState() ? Piece::letterGap : Piece::elementGap;
                    if (step(k, state).blocks + (m_blocks - k) > m_lengths[int(kind)].longest)
                        continue;
                }
                const double score = step(k, state).score + (mark ? 0 : std::max(toneSince, 0.0));
                if (score > best) {
                    best = score;
                    s = state;
                    j = k;
                }
            }
        }
    }
    // Traced back from there to the last decision; empty when it does not pass through it.
    std::vector<Cut> cuts;
    while (j > m_committed) {
        const Step& at = step(j, s);
        if (at.score == kNever || at.blocks <= 0)
            break;
        cuts.push_back({at.piece, at.blocks, s});
        j -= at.blocks;
        s = at.from;
    }
    if (j != m_committed || s != m_committedState)
        return {};
    std::reverse(cuts.begin(), cuts.end());
    return cuts;
}

void KeyingDecoder::commit(std::int64_t upTo, bool everything)
{
    if (!m_inSession || m_blocks <= m_committed)
        return;
    std::vector<Cut> cuts = bestCutting(m_ending);
    if (cuts.empty()) {
        // The paths were weighed before the last decision was taken, and the best no longer
        // agrees with it (rarely: the lag is long): weighed again through it.
        startFrom(m_committed, m_committedState);
        recompute(m_committed + 1);
        cuts = bestCutting(m_ending);
    }
    std::int64_t j = m_committed;
    for (const Cut& cut : cuts) {
        if (!everything && j + cut.blocks > upTo)
            break;
        take(cut.piece);
        j += cut.blocks;
        m_committedState = cut.to;
    }
    const auto decided =
        std::min(std::size_t(j - m_committed) * std::size_t(m_blockDumps), m_undecided.size());
    m_undecided.erase(m_undecided.begin(), m_undecided.begin() + std::ptrdiff_t(decided));
    m_committed = j;
}

void KeyingDecoder::endLetter()
{
    if (m_letter.empty())
        return;
    if (m_separatorDue && m_wroteLetter)
        m_output += "| ";
    m_separatorDue = false;
    m_output += m_letter;
    m_output += "  ";
    m_letter.clear();
    m_wroteLetter = true;
}

void KeyingDecoder::take(Piece piece)
{
    switch (piece) {
    case Piece::dot:
        m_letter += '.';
        break;
    case Piece::dash:
        m_letter += '-';
        break;
    case Piece::carrier:
        // A tone far too long for a dash is no part of a letter.
        endLetter();
        break;
    case Piece::elementGap:
        break;
    case Piece::letterGap:
        endLetter();
        break;
    case Piece::wordGap:
        endLetter();
        m_separatorDue = true;
        break;
    case Piece::pause:
        break;
    }
    if (piece <= Piece::carrier)
        m_wordEnded = false;
}

void KeyingDecoder::hear(std::span<const std::complex<float>> values, double dumpSeconds)
{
    if (m_dot <= 0)
        return;
    m_dumpSeconds = dumpSeconds;
    m_undecided.insert(m_undecided.end(), values.begin(), values.end());
    if (!m_inSession) {
        m_blockDumps = std::max(1, int(std::lround(m_dot / kBlocksPerDot / dumpSeconds)));
        m_blockSeconds = m_blockDumps * dumpSeconds;
        startSession();
    }
    for (const std::complex<float> value : values) {
        m_partial += std::complex<double>(value);
        if (++m_partialCount == m_blockDumps) {
            addBlock(m_partial / double(m_blockDumps));
            m_partial = {};
            m_partialCount = 0;
        }
    }
}

void KeyingDecoder::flush()
{
    // A block the sound ended in counts as a block: a recording may end right at its last tone.
    if (m_inSession && m_partialCount > 0) {
        addBlock(m_partial / double(m_partialCount));
        m_partial = {};
        m_partialCount = 0;
    }
    m_ending = true;
    commit(m_blocks, true);
    m_ending = false;
    m_undecided.clear();
    endLetter();
    m_separatorDue = true;
    m_inSession = false;
    m_committedState = wordGapState();
}

} // namespace lexovo::morse
