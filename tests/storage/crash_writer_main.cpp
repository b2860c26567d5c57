// Saves the crash documents through the store in a loop until it is killed. Arguments: the base
// folder and the first generation. After each generation is on disk it prints "done <g>".

#include "crash_documents.h"

#include "storage/json_store.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_writer BASE FIRST_GENERATION\n");
        return 2;
    }
    using namespace calvera;
    JsonStore store(DataFolder(QStringLiteral("calvera"), QString::fromLocal8Bit(argv[1])));
    for (int64_t g = std::atoll(argv[2]);; ++g) {
        std::vector<DocumentWrite> docs;
        for (int i = 0; i < crash::kDocuments; ++i) docs.emplace_back(crash::documentName(i), crash::content(i, g));
        store.writeDocuments(std::move(docs)).waitForFinished();
        std::printf("done %lld\n", static_cast<long long>(g));
        std::fflush(stdout);
    }
}
