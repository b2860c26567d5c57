// Every fuzz target over its kept inputs (tests/fuzz/corpus/<name>/): the seeds and the reproducers
// of past findings stay regression cases of the ordinary test run.

#include "fuzz/fuzz_target.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace calvera::fuzz {

namespace {
struct Finding : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace

// Throwing ends only the current input, and the test below records it. A target that catches
// std::exception around a FUZZ_CHECK would swallow the finding here.
void fail(const std::string& what, const char* file, int line) {
    throw Finding(std::string(file) + ":" + std::to_string(line) + ": " + what);
}

}  // namespace calvera::fuzz

TEST(FuzzCorpus, EveryTargetKeepsItsPromisesOnItsKeptInputs) {
    using namespace calvera::fuzz;
    // Targets register themselves during static initialization; if none were linked in, the loop
    // would pass without checking anything.
    ASSERT_FALSE(targets().empty());
    for (const Target& target : targets()) {
        const QDir dir(QStringLiteral(CALVERA_FUZZ_CORPUS "/") + QString::fromLatin1(target.name));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // A missing folder also lists no files, so a new target fails until it has an input.
        EXPECT_FALSE(files.isEmpty()) << "no kept inputs for " << target.name;
        for (const QString& name : files) {
            SCOPED_TRACE(std::string(target.name) + "/" + name.toStdString());
            QFile f(dir.filePath(name));
            // A file that cannot be opened ends the whole test, later targets included.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            try {
                target.run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}
