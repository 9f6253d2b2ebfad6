#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lexovo::cli {

// A short sound brought to another sample rate by band-limited interpolation (a windowed sinc):
// sample n of the result is the sound at n / toRate seconds, from its start to its end. Only
// what lies below both rates' Nyquist frequencies is kept, so that nothing folds back; at the
// same rate the samples are the input's own.
std::vector<std::int16_t> resampled(std::span<const std::int16_t> in, int fromRate, int toRate);

} // namespace lexovo::cli
