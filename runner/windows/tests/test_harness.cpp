/*
 * Keeps a list of named tests and runs those whose name contains the filter. registerTest fills
 * the list before runAll walks it. A failed check does not stop a test: fail counts and prints it
 * with the traces in force, and runAll compares the count before and after the body.
 */
#include "test_harness.h"

#include <cstdio>

namespace harness {

namespace {

struct Test {
    std::string name;
    std::function<void()> body;
};

// Made on first use, so tests can register during static initialisation.
std::vector<Test>& tests() {
    static std::vector<Test> all;
    return all;
}

std::vector<std::string> traces;
int failures = 0;

}  // namespace

void registerTest(const char* name, std::function<void()> body) {
    tests().push_back({name, std::move(body)});
}

void fail(const char* file, int line, const std::string& message) {
    ++failures;
    std::string where;
    for (const std::string& trace : traces) where += " [" + trace + "]";
    std::printf("  %s:%d: %s%s\n", file, line, message.c_str(), where.c_str());
    std::fflush(stdout);
}

Trace::Trace(std::string name) { traces.push_back(std::move(name)); }
Trace::~Trace() { traces.pop_back(); }

int runAll(const std::wstring& filter) {
    int failedTests = 0;
    int ran = 0;
    for (const Test& test : tests()) {
        if (!filter.empty() && std::wstring(test.name.begin(), test.name.end()).find(filter) == std::wstring::npos)
            continue;
        ++ran;
        const int before = failures;
        std::printf("[ RUN  ] %s\n", test.name.c_str());
        std::fflush(stdout);
        test.body();
        const bool passed = failures == before;
        if (!passed) ++failedTests;
        std::printf("[ %s ] %s\n", passed ? " OK " : "FAIL", test.name.c_str());
        std::fflush(stdout);
    }
    std::printf("%d of %d tests passed\n", ran - failedTests, ran);
    // A filter that matches nothing gives 1, not success.
    return failedTests == 0 && ran > 0 ? 0 : 1;
}

}  // namespace harness
