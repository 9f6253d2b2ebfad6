#pragma once

#include "MorseHearing.h"

namespace lexovo::listening {

// The listener and the sound files it reads live in a module of their own, loaded the first time
// the window listens: FFTW and libsndfile, with the codecs it brings, would otherwise load with
// every start of the window. Its entry point returns a new object that the caller owns.
using CreateHearing = MorseHearing* (*)();

inline constexpr char kModuleFile[] = "lexovo-toy-listen.so";
inline constexpr char kCreateHearingName[] = "lexovoCreateHearing";

} // namespace lexovo::listening
