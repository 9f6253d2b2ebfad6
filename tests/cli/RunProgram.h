#pragma once

#include <string>
#include <vector>

// Runs a program with the given arguments and standard input, and collects what it writes.
struct ProgramRun {
    int exitStatus = -1; // -1 when ended by a signal
    int signal = 0;      // the signal that ended it, if one did
    std::string out;
    std::string err;
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input = {},
                      const std::vector<std::string>& environment = {});
