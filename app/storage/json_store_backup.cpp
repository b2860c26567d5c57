#include "storage/json_store.h"

#include "storage/store_state.h"

#include <QDir>
#include <QSet>

#include <exception>
#include <optional>

namespace calvera {

using namespace store;

// ---- backup ----

namespace {

constexpr std::string_view kBackupFormat = "norvale-calvera-backup";
constexpr int kBackupVersion = 1;

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

}  // namespace

std::string JsonStore::exportBackup(const LocalTime& now) {
    State& s = *state_;
    s.writer.drain();

    QStringList names;
    QSet<QString> named;
    auto add = [&](const QString& name) {
        if (!isBackupDocument(name) || named.contains(name)) return;
        named.insert(name);
        names.append(name);
    };
    for (const char* name : kFixedDocuments) add(QString::fromLatin1(name));
    // The listed days, their months (and the current one) and the years of those months.
    QStringList months, years;
    for (const QString& day : s.days) {
        add(salesName(day));
        if (!months.contains(day.left(7))) months.append(day.left(7));
    }
    if (!months.contains(now.monthKey())) months.append(now.monthKey());
    for (const QString& month : months) {
        add(movesName(month));
        if (!years.contains(month.left(4))) years.append(month.left(4));
    }
    for (const QString& year : years) add(entriesName(year));
    // Every other period document of the folder, so that no month of receipts or year of ledger
    // entries without a listed sales day is left behind.
    QStringList others;
    const QStringList files = QDir(s.folder.directory()).entryList({QStringLiteral("*.json.json")}, QDir::Files);
    for (const QString& file : files) {
        const QString name = file.chopped(5);
        if (isBackupDocument(name) && !named.contains(name)) others.append(name);
    }
    others.sort();
    for (const QString& name : others) add(name);

    // Each document read and re-encoded compactly on its own thread.
    const size_t n = size_t(names.size());
    std::vector<std::optional<std::string>> bodies(n);
    std::vector<std::exception_ptr> errors(n);
    parallelFor(n, [&](size_t i) {
        try {
            const QString& name = names.at(qsizetype(i));
            const DocumentBytes found = s.folder.readBytes(name);
            if (found.status != ReadStatus::Ok) return;  // missing or unreadable: left out
            std::optional<JsonDocument> doc = JsonDocument::parse(found.bytes);
            if (!doc) throw AppError(QStringLiteral("The saved document {name} is damaged, so no backup was made."),
                                     {{QStringLiteral("name"), name}});
            bodies[i] = doc->root().toJson();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);

    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.field("format", kBackupFormat.data());
    w.field("version", kBackupVersion);
    w.key("exportedAt");
    w.text(now.toIso());
    w.key("docs");
    w.beginObject();
    for (size_t i = 0; i < n; ++i) {
        if (!bodies[i]) continue;
        const QByteArray key = names.at(qsizetype(i)).toUtf8();
        w.key(std::string_view(key.constData(), size_t(key.size())));
        w.raw(*bodies[i]);
        bodies[i].reset();
        if (qint64(out.size()) > kBackupCap)
            throw AppError(QStringLiteral("The data is larger than {size} MB, too large for one backup file."),
                           {{QStringLiteral("size"), megabytes(kBackupCap)}});
    }
    w.endObject();
    w.endObject();
    return out;
}

void JsonStore::restoreBackup(std::string_view text) {
    State& s = *state_;
    const QString notBackup = QStringLiteral("This file is not a Calvera backup.");
    if (qint64(text.size()) > kBackupCap)
        throw AppError(QStringLiteral("The backup is larger than {size} MB, too large to restore."),
                       {{QStringLiteral("size"), megabytes(kBackupCap)}});
    const std::optional<JsonDocument> doc = JsonDocument::parse(text);
    if (!doc || !doc->root().isObject()) throw AppError(notBackup);
    const JsonObject backup = doc->root().object();
    const JsonValue format = backup.get("format");
    if (!format.isText() || format.textView() != kBackupFormat || !backup.get("docs").isObject())
        throw AppError(notBackup);
    if (backup.contains("version")) {
        const JsonValue version = backup.get("version");
        if (!version.isNumber()) throw JsonTypeError("version: expected a number");
        if (version.doubleValue() > kBackupVersion)
            throw AppError(QStringLiteral("This backup was made by a newer version. Update the app first."));
    }

    // Every name, then every document encoded and within the cap, before anything is written.
    std::vector<std::pair<QString, JsonValue>> docs;
    for (const JsonField& f : backup.get("docs").object()) {
        const QString name = QString::fromUtf8(f.key.data(), qsizetype(f.key.size()));
        if (!isBackupDocument(name))
            throw AppError(QStringLiteral("The backup contains an unexpected file ({name})."),
                           {{QStringLiteral("name"), name}});
        docs.emplace_back(name, f.value);
    }
    std::vector<std::string> bodies(docs.size());
    std::vector<std::exception_ptr> errors(docs.size());
    parallelFor(docs.size(), [&](size_t i) {
        try {
            bodies[i] = docs[i].second.toJson();
            if (qint64(bodies[i].size()) > kDocumentCap)
                throw AppError(QStringLiteral("The backup contains a document that is too large ({name})."),
                               {{QStringLiteral("name"), docs[i].first}});
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
    std::vector<DocumentWrite> writes;
    writes.reserve(docs.size());
    for (size_t i = 0; i < docs.size(); ++i) writes.emplace_back(docs[i].first, std::move(bodies[i]));

    // From here memory no longer matches the disk: the savers stay refused until a loadAll.
    s.savesBlocked = true;
    if (!writes.empty()) s.writer.enqueue(std::move(writes)).waitForFinished();
    // The restored documents replace whatever an earlier failed save left to write again.
    s.due.clear();
    clearLoadedPeriods();
}

}  // namespace calvera
