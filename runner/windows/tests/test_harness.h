#pragma once
// A small test harness for the programs run under Wine: named tests, checks that report the file,
// the line and the current case, and a case trace for tables.

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace harness {

void registerTest(const char* name, std::function<void()> body);
void fail(const char* file, int line, const std::string& message);
int runAll(const std::wstring& filter);

// Names the table row being checked in every failure reported while it is alive.
class Trace {
public:
    explicit Trace(std::string name);
    ~Trace();
};

template <typename A, typename B>
void checkEqual(const A& actual, const B& expected, const char* actualText, const char* file, int line) {
    if (actual == expected) return;
    std::ostringstream message;
    message << actualText << " is " << actual << ", expected " << expected;
    fail(file, line, message.str());
}

struct Registration {
    Registration(const char* name, std::function<void()> body) { registerTest(name, std::move(body)); }
};

}  // namespace harness

#define TEST_CASE(name)                                                        \
    static void name();                                                        \
    static const harness::Registration name##_registration(#name, name);      \
    static void name()

#define CHECK(condition) \
    ((condition) ? void() : harness::fail(__FILE__, __LINE__, "failed: " #condition))
#define CHECK_EQ(actual, expected) harness::checkEqual((actual), (expected), #actual, __FILE__, __LINE__)
