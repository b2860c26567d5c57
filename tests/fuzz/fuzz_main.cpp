// The libFuzzer entry of a fuzz program: it runs the one target linked into it.

#include "fuzz_target.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace calvera::fuzz {

void fail(const std::string& what, const char* file, int line) {
    std::fprintf(stderr, "\n%s:%d: %s\n", file, line, what.c_str());
    std::abort();
}

}  // namespace calvera::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Some core code expects an application object, as the program has.
    static QCoreApplication app(*argc, *argv);
    if (calvera::fuzz::targets().size() != 1) {
        std::fprintf(stderr, "a fuzz program links exactly one target\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    calvera::fuzz::targets().front().run(data, size);
    return 0;
}
