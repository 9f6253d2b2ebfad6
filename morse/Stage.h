#pragma once

#include <span>
#include <vector>

namespace lexovo::morse {

// One stage of the listener's chain (see MorseListener.cpp, which wires them): it is handed a
// block of what the stage before it made, keeps whatever state its job needs, and appends what
// it makes of the block for the stage after it. A stage knows nothing of the others; what it has
// learnt beyond its output (a pitch, a timing, levels) it tells through its own accessors.
template <typename In, typename Out = In> class Stage {
public:
    virtual ~Stage() = default;
    virtual void process(std::span<const In> in, std::vector<Out>& out) = 0;
};

} // namespace lexovo::morse
