#pragma once
// Resident memory of this process, for benchmarks that measure the peak of one
// operation in a fresh child process.
#include <fstream>
#include <string>

namespace bench {

// The process's resident or peak resident memory in kB ("VmRSS", "VmHWM").
inline long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(wanted, 0) == 0) return std::stol(line.substr(wanted.size()));
    return 0;
}

// Starts a new peak: VmHWM becomes the current resident size.
inline void ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

} // namespace bench
