#pragma once

// Where a recording's keyed tones start and end, to the sample, for tests and benchmarks: each
// edge is put where a tone of the stated pitch, shaped by a raised-cosine edge of the stated
// length, fits the samples best. A tone's key-down is the first sample of its rising edge (which
// is silent), its key-up the first sample of its falling edge.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace lexovo::morse {

// Stretches of sound: from a non-zero sample after at least 2 ms of zeros to the last non-zero
// sample before the next such silence, as [first, last] sample indices.
std::vector<std::pair<std::int64_t, std::int64_t>>
soundingStretches(std::span<const std::int16_t> pcm, int sampleRate);

struct KeyedTone {
    std::int64_t down = 0; // where the key went down: the rising edge's first sample
    std::int64_t up = 0;   // where it went up: the falling edge's first sample
    double worstFit = 0;   // root-mean-square misfit of the two edges, in 16-bit sample units
    double amplitude = 0;  // of the fitted tone, full scale 1
};

// The keyed tones of a recording of one pitch whose edges rise from silence over riseMs and fall
// over as long: on each, a sine of that pitch, of any phase and amplitude, shaped by the edge
// (0.5 - 0.5 cos, from 0 to 1), is fitted to the samples by least squares at every sample the
// edge might start on, and the best fit is taken.
std::vector<KeyedTone> keyedTones(std::span<const std::int16_t> pcm, int sampleRate, double pitchHz,
                                  double riseMs);

} // namespace lexovo::morse
