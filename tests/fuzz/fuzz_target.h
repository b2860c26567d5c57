#pragma once
// One fuzz target a file: tests/fuzz/<name>_fuzz.cpp holds CALVERA_FUZZ_TARGET(<name>) { ... }, the
// check run on every input (data, size). It is built twice: with libFuzzer into the program
// <name>_fuzz (scripts/fuzz.sh), and into core_tests, where FuzzCorpus runs it over every kept input
// of tests/fuzz/corpus/<name>/ (seeds and the reproducers of past findings).
// FUZZ_CHECK states a promise; a broken one is a finding (the fuzzer stops, the test fails).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace calvera::fuzz {

using TargetFn = void (*)(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    TargetFn run;
};

inline std::vector<Target>& targets() {
    static std::vector<Target> all;
    return all;
}

struct Registration {
    Registration(const char* name, TargetFn run) { targets().push_back(Target{name, run}); }
};

// Reports a broken promise: the fuzzing program aborts, the regression test throws a failure.
[[noreturn]] void fail(const std::string& what, const char* file, int line);

}  // namespace calvera::fuzz

#define FUZZ_CHECK(cond, what)                                                                  \
    do {                                                                                        \
        if (!(cond)) ::calvera::fuzz::fail(std::string(#cond " -- ") + (what), __FILE__, __LINE__); \
    } while (0)

#define CALVERA_FUZZ_TARGET(name)                                                              \
    static void fuzzTarget_##name(const uint8_t* data, size_t size);                           \
    static const ::calvera::fuzz::Registration fuzzRegistration_##name(#name, &fuzzTarget_##name); \
    static void fuzzTarget_##name(const uint8_t* data, size_t size)
