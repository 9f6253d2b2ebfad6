#pragma once

#include <complex>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lexovo::morse {

// Reads the key's movements from the tone's baseband without deciding sample by sample whether
// the key is down: it weighs every way of cutting the sound into marks and gaps of the lengths
// Morse has (a dot, a dash; a gap of one dot, a letter gap, a word gap, a pause) and into letters
// that exist, against how likely each piece of sound is under a tone or under noise alone, and
// keeps the most likely (a Viterbi search over a segment model, pruned to the likely paths).
// What lies more than lagSeconds back on the best cutting is decided and does not change. A mark
// or gap that noise shortens, splits or fills in is read by its length as a whole, and a letter
// that would not exist is not read, so reading holds up far into the noise.
//
// The timing (dot, gap unit) and the levels (tone amplitude, noise power) come from the caller,
// who learns them from the same sound.
class KeyingDecoder {
public:
    // letters: every letter's code (".-", "-..."); nothing else is read as a letter. Those in
    // rareLetters as well (punctuation, procedure signs) are taken to come far less often, so
    // that noise is not read as one of them.
    KeyingDecoder(double lagSeconds, std::span<const std::string_view> letters,
                  std::span<const std::string_view> rareLetters = {});

    // The model to read with. tone: the tone's amplitude in the baseband values; noisePower:
    // the mean squared magnitude of a baseband value under noise alone.
    void setModel(double dotSeconds, double unitSeconds, double tone, double noisePower);

    // The next baseband values, each dumpSeconds long, following the ones before.
    void hear(std::span<const std::complex<float>> values, double dumpSeconds);
    // Everything heard is decided; what comes next starts a new word.
    void flush();

    // The Morse line read so far, in the Morse field's form: each letter's code followed by two
    // spaces, "| " before the first letter of each new word. Taken out by the caller.
    std::string& output() { return m_output; }
    // Everything heard is decided and ends in a silence as long as a word gap at least.
    bool wordEnded() const { return m_wordEnded; }

private:
    enum class Piece : std::uint8_t { dot, dash, carrier, elementGap, letterGap, wordGap, pause };
    static constexpr int kPieces = 7;
    // A state is what a cutting ends with at a block boundary: a mark with the letter so far (a
    // node of the letters' tree), a gap inside that letter, a letter gap, a word gap, or a tone
    // too long to be part of a letter.
    using State = std::uint16_t;
    struct Step {
        double score;
        std::int32_t blocks;
        Piece piece;
        State from;
    };
    struct Cut {
        Piece piece;
        std::int32_t blocks;
        State to;
    };
    struct Node {
        int child[2] = {-1, -1}; // after a dot, after a dash
        bool letter = false;
        double prior = 0; // a letter's weight, when it is one (its natural logarithm)
    };

    State markState(int node) const { return State(node); }
    State gapState(int node) const { return State(m_nodes.size() + std::size_t(node)); }
    State letterGapState() const { return State(2 * m_nodes.size()); }
    State wordGapState() const { return State(2 * m_nodes.size() + 1); }
    State carrierState() const { return State(2 * m_nodes.size() + 2); }
    std::size_t states() const { return 2 * m_nodes.size() + 3; }

    void startSession();
    void startFrom(std::int64_t j, State state);
    void clearAt(std::int64_t j);
    void finish(std::int64_t j);
    void addBlock(std::complex<double> block);
    void recompute(std::int64_t from);
    void computeAt(std::int64_t j);
    void commit(std::int64_t upTo, bool everything);
    // ended: the sound has ended, so nothing is still going on at its end.
    std::vector<Cut> bestCutting(bool ended) const;
    // How much likelier a tone than noise alone is over the blocks from `from` to now.
    double openTone(std::int64_t from) const;
    // The sum of ln I0 over the mark's pieces: its evidence before the noise's share is taken.
    double toneEvidence(std::int64_t from, std::int64_t to, double gain) const;
    State bestAt(std::int64_t j) const;
    void take(Piece piece);
    void endLetter();
    void updateTables();

    std::size_t ring(std::int64_t j) const { return std::size_t(j) & (m_capacity - 1); }
    Step& step(std::int64_t j, State s) { return m_steps[ring(j) * states() + s]; }
    const Step& step(std::int64_t j, State s) const { return m_steps[ring(j) * states() + s]; }

    double m_lag;
    std::vector<Node> m_nodes; // the letters' tree; 0 is the root (no element yet)
    double m_dot = 0;
    double m_unit = 0;
    double m_tone = 0;
    double m_noisePower = 0;

    // The session: blocks of a few baseband values each, about a sixth of a dot.
    bool m_inSession = false;
    bool m_ending = false; // deciding what is left when the sound has ended
    int m_blockDumps = 1;
    double m_blockSeconds = 0;
    double m_tableDot = 0; // the timing the length tables were made for, in blocks
    double m_tableUnit = 0;
    std::complex<double> m_partial{};
    int m_partialCount = 0;
    std::int64_t m_blocks = 0;    // blocks in this session
    std::int64_t m_committed = 0; // decided up to this block boundary
    State m_committedState = 0;
    std::size_t m_capacity = 0;
    // The lengths each piece may have, in blocks, and their weights.
    struct Lengths {
        std::int32_t shortest = 1;
        std::int32_t longest = 1;
        std::vector<double> score; // by length
    };
    Lengths m_lengths[kPieces];
    std::vector<std::vector<std::int32_t>> m_pieceEnds; // by a mark's length: where its pieces end
    std::int32_t m_longest = 1;                         // the longest piece of any kind
    std::int32_t m_longestMark = 1;                     // of a tone
    struct LetterEnd {
        double score;
        State state;
    };
    std::vector<std::complex<double>> m_sums;     // running sum of the blocks' values
    std::vector<Step> m_steps;                    // states() per block boundary
    std::vector<std::vector<State>> m_aliveMarks; // per boundary, the mark states worth following
    std::vector<std::vector<State>> m_aliveGaps;  // and the gap states
    std::vector<std::vector<State>> m_touched;    // per boundary, the states given a score
    std::vector<LetterEnd> m_letterEnd;           // per boundary, the best letter just completed

    // The values since the last decision, heard again when the speed changes too much for the
    // session's blocks.
    std::deque<std::complex<float>> m_undecided;
    double m_dumpSeconds = 0;

    std::string m_letter;
    bool m_separatorDue = false;
    bool m_wroteLetter = false;
    bool m_wordEnded = false;
    std::string m_output;
};

} // namespace lexovo::morse
