#pragma once
// Resident memory of this process from /proc (Linux): the current size and the peak since the
// last resetPeak(), to measure what a step takes at its height.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench_memory {

inline int64_t statusField(const char* name) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    int64_t kb = 0;
    const size_t n = std::strlen(name);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
            kb = std::strtoll(line + n + 1, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kb * 1024;
}

inline int64_t residentBytes() { return statusField("VmRSS"); }
inline int64_t peakBytes() { return statusField("VmHWM"); }

// Makes the peak start again from the current size.
inline void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace bench_memory
