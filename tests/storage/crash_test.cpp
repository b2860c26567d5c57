// Kills a program that is saving documents at random moments: afterwards every document must be
// readable and hold either its old or its new content, and the documents that the program saves
// as one group must all hold the same one.

#include "child_output.h"
#include "crash_documents.h"

#include "records/json.h"
#include "storage/data_folder.h"
#include "storage/group_journal.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>

namespace calvera {
namespace {

// The generation a document holds, or nothing when it is not a whole document of the helper.
std::optional<int64_t> generationOf(const DataFolder& folder, int i) {
    const std::optional<QString> text = folder.readText(crash::documentName(i));
    if (!text) return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    auto doc = JsonDocument::parse(bytes);
    if (!doc || !doc->root().isObject()) return std::nullopt;
    const JsonObject o = doc->root().object();
    const int64_t g = o.get("gen").intValue();
    if (o.get("doc").intValue() != i || o.get("fill").textView() != crash::filler(i, g)) return std::nullopt;
    if (bytes.toStdString() != crash::content(i, g)) return std::nullopt;
    return g;
}

// The last "done <g>" line of the helper's output.
std::optional<int64_t> lastDone(const QByteArray& output) {
    std::optional<int64_t> last;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("done ")) last = line.mid(5).toLongLong();
    return last;
}

TEST(StoreCrash, KilledWriterLeavesOldOrNewDocuments) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const DataFolder folder(QStringLiteral("calvera"), tmp.path());
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);

    std::array<std::optional<int64_t>, crash::kDocuments> held{};  // what each document held before
    QElapsedTimer clock;
    clock.start();
    int rounds = 0, killedMidGeneration = 0;
    // At least ten rounds however slow the machine is; more while time allows.
    for (; rounds < 10 || (rounds < 60 && clock.elapsed() < 12000); ++rounds) {
        const int64_t first = int64_t(rounds) * 1000000;
        QProcess writer;
        const test::ChildOutput out(writer);
        writer.start(QStringLiteral(CALVERA_CRASH_WRITER), {tmp.path(), QString::number(first)});
        ASSERT_TRUE(writer.waitForStarted());
        // Most rounds kill the writer while it is busy (after its first generation); some while
        // it starts.
        if (random.bounded(4) != 0) out.waitFor("\n", 5000);
        QThread::msleep(random.bounded(0, 80));
        writer.kill();  // SIGKILL
        ASSERT_TRUE(writer.waitForFinished());
        const QByteArray output = out.read();
        const std::optional<int64_t> done = lastDone(output);
        // The documents as the next load sees them: a group the kill interrupted after its journal
        // was written is finished first.
        settleJournal(folder);

        std::optional<int64_t> together;  // the generation every document holds
        for (int i = 0; i < crash::kDocuments; ++i) {
            const std::optional<int64_t> g = generationOf(folder, i);
            if (g) {
                if (together) EXPECT_EQ(*g, *together) << "the documents of one group hold two generations";
                together = g;
            }
            const bool exists = QFile::exists(folder.fileOf(crash::documentName(i)));
            if (!exists) {
                // Only a document never written may be missing.
                EXPECT_FALSE(held[i].has_value() || done.has_value()) << "document " << i << " vanished";
                continue;
            }
            ASSERT_TRUE(g.has_value()) << "document " << i << " is damaged after round " << rounds;
            // The generation written last before the kill, or the one after it that was underway.
            const int64_t oldest = done ? *done : (held[i] ? *held[i] : first);
            const bool fresh = done ? (*g == *done || *g == *done + 1) : (*g == oldest || *g == first);
            EXPECT_TRUE(fresh) << "document " << i << " holds generation " << *g << " after done "
                               << (done ? *done : -1);
            if (done && *g == *done + 1) ++killedMidGeneration;
            held[i] = g;
        }
    }
    std::printf("crash rounds %d, documents caught between two generations %d\n", rounds, killedMidGeneration);
}

}  // namespace
}  // namespace calvera
