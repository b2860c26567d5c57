#include "storage/json_store.h"

#include "storage/group_journal.h"
#include "storage/store_encode.h"
#include "storage/store_state.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <deque>
#include <functional>
#include <exception>
#include <limits>
#include <optional>

namespace calvera {

using namespace store;

// ---- backup ----

namespace {

constexpr std::string_view kBackupFormat = "norvale-calvera-backup";
constexpr int kBackupVersion = 1;

QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

AppError tooManyDocuments() {
    return AppError(QStringLiteral("The data has more than {count} documents, too many for one backup file."),
                    {{QStringLiteral("count"), QString::number(kBackupMaxDocuments)}});
}

AppError tooManyToRestore() {
    return AppError(QStringLiteral("The backup has more than {count} documents, too many to restore."),
                    {{QStringLiteral("count"), QString::number(kBackupMaxDocuments)}});
}

bool isFixedDocument(const QString& name) {
    return std::any_of(std::begin(kFixedDocuments), std::end(kFixedDocuments),
                       [&](const char* fixed) { return name == QLatin1String(fixed); });
}

// Reads the period documents of these names from the source, a few at a time, as their loaders
// would; gives those that would read as nothing, being over the cap once written.
QStringList periodsOverCap(const QHash<QString, std::string_view>& source, const QStringList& names) {
    auto read = [&source](const QString& name) -> std::optional<JsonDocument> {
        const auto it = source.constFind(name);
        if (it == source.cend()) return std::nullopt;
        return JsonDocument::parse(*it);
    };
    QStringList over;
    constexpr qsizetype kAtOnce = 8;  // bounds the records held at once
    for (qsizetype from = 0; from < names.size(); from += kAtOnce) {
        TaskGroup group;
        std::deque<ListLoad<Sale>> sales;
        std::deque<ListLoad<StockMove>> moves;
        std::deque<ListLoad<LedgerEntry>> entries;
        std::vector<std::pair<QString, std::function<bool()>>> checks;
        for (qsizetype i = from; i < std::min(names.size(), from + kAtOnce); ++i) {
            const QString& name = names[i];
            const QString key = name.section(QLatin1Char('-'), 1).chopped(5);
            if (name.startsWith(QLatin1String("sales-"))) {
                scheduleList(group, read, name, sales.emplace_back(), periodRecords<Sale>(Period::ofDayKey(key)));
                checks.emplace_back(name, [&l = sales.back()] { return l.overCap(); });
            } else if (name.startsWith(QLatin1String("moves-"))) {
                scheduleList(group, read, name, moves.emplace_back(), periodRecords<StockMove>(Period::ofMonthKey(key)));
                checks.emplace_back(name, [&l = moves.back()] { return l.overCap(); });
            } else if (name.startsWith(QLatin1String("entries-"))) {
                scheduleList(group, read, name, entries.emplace_back(), periodRecords<LedgerEntry>(Period::ofYearKey(key)));
                checks.emplace_back(name, [&l = entries.back()] { return l.overCap(); });
            }
        }
        group.run();
        for (const auto& [name, isOver] : checks)
            if (isOver()) over.append(name);
    }
    return over;
}

// The name of the aside folder of a restore at the time now, one that is not taken yet.
QString asideFolderName(const DataFolder& folder, const LocalTime& now) {
    const QString base = QStringLiteral("_replaced-") + now.dayKey() + QLatin1Char('-') +
                         QString::asprintf("%02d%02d%02d", now.hour(), now.minute(), now.second());
    QString name = base;
    for (int n = 2; QFileInfo::exists(folder.pathOfOwnFile(name)); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

}  // namespace

std::string JsonStore::exportBackup(const LocalTime& now, QStringList* leftOut) {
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

    // Each document read and re-encoded compactly on its own thread. One that cannot be put in
    // (not UTF-8, not JSON, over the cap, not a file) is left out and named, never the backup.
    const size_t n = size_t(names.size());
    std::vector<std::optional<std::string>> bodies(n);
    std::vector<char> damaged(n, 0);
    std::vector<std::exception_ptr> errors(n);
    parallelFor(n, [&](size_t i) {
        try {
            const QString& name = names.at(qsizetype(i));
            // The JSON parser refuses invalid UTF-8 itself.
            const DocumentBytes found = s.folder.readBytes(name, false);
            if (found.status == ReadStatus::Missing) return;
            std::optional<JsonDocument> doc;
            if (found.status == ReadStatus::Ok && !found.bytes.isEmpty()) doc = JsonDocument::parse(found.bytes);
            if (doc) bodies[i] = doc->root().toJson();
            else damaged[i] = 1;
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
    // What is left out is kept: a copy aside now, unless one of the same bytes already is, and
    // another before any write replaces it.
    if (leftOut) leftOut->clear();
    for (size_t i = 0; i < n; ++i) {
        if (!damaged[i]) continue;
        const QString& name = names.at(qsizetype(i));
        // A file that could not be copied (not a regular file) is set aside before its next write.
        if (s.folder.keepAsideOnce(name).isEmpty()) s.writer.markDamaged(name);
        if (leftOut) leftOut->append(name);
    }
    if (std::count_if(bodies.begin(), bodies.end(), [](const auto& b) { return b.has_value(); }) > kBackupMaxDocuments)
        throw tooManyDocuments();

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
        // The two closing braces count: the text restored is the whole text.
        if (qint64(out.size()) + 2 > kBackupCap)
            throw AppError(QStringLiteral("The data is larger than {size} MB, too large for one backup file."),
                           {{QStringLiteral("size"), megabytes(kBackupCap)}});
    }
    w.endObject();
    w.endObject();
    return out;
}

QString JsonStore::restoreBackup(std::string_view text, const LocalTime& now) { return restore(text, now, nullptr); }

JsonStore::RestoredShop JsonStore::restoreAndLoad(std::string_view text, const LocalTime& now) {
    RestoredShop shop;
    shop.aside = restore(text, now, &shop.data);
    return shop;
}

QString JsonStore::restore(std::string_view text, const LocalTime& now, AppData* loaded) {
    State& s = *state_;
    // Savers refuse while it runs; until endRestore when beginRestore was called first.
    struct Ended {
        State& s;
        bool own;
        ~Ended() {
            if (own) s.restoring = false;
        }
    } ended{s, !s.restoring.exchange(true)};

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

    // Every name whole and once, and not too many of them.
    std::vector<std::pair<QString, JsonValue>> docs;
    QSet<QString> names;
    for (const JsonField& f : backup.get("docs").object()) {
        const QString name = QString::fromUtf8(f.key.data(), qsizetype(f.key.size()));
        if (!isBackupDocument(name))
            throw AppError(QStringLiteral("The backup contains an unexpected file ({name})."),
                           {{QStringLiteral("name"), name}});
        if (names.contains(name))
            throw AppError(QStringLiteral("The backup contains the file {name} twice."), {{QStringLiteral("name"), name}});
        if (qsizetype(docs.size()) >= kBackupMaxDocuments) throw tooManyToRestore();
        names.insert(name);
        docs.emplace_back(name, f.value);
    }

    // Every document encoded, within the cap and of the shape its readers take whole, every
    // counter and document number one that can be counted on: what the start would read as
    // damaged is refused here, not restored into a shop that loads it as nothing.
    const auto unreadable = [](const QString& name) {
        return AppError(QStringLiteral("The backup contains a file that cannot be read ({name})."),
                        {{QStringLiteral("name"), name}});
    };
    std::vector<std::string> bodies(docs.size());
    std::vector<std::exception_ptr> errors(docs.size());
    std::vector<NumberHighs> numbers(docs.size());
    parallelFor(docs.size(), [&](size_t i) {
        try {
            const QString& name = docs[i].first;
            const JsonValue& value = docs[i].second;
            bodies[i] = value.toJson();
            if (qint64(bodies[i].size()) > kDocumentCap)
                throw AppError(QStringLiteral("The backup contains a document that is too large ({name})."),
                               {{QStringLiteral("name"), name}});
            if (!hasShape(value, shapeOf(name))) throw unreadable(name);
            if (name == QLatin1String("counters.json"))
                for (const NumberedCounter& c : kNumberedCounters)
                    if (value.object().contains(c.key) && !isCountable(value.object().get(c.key))) throw unreadable(name);
            if (name.startsWith(QLatin1String("sales-"))) {
                numbers[i] = highestNumbers(value);
                if (numbers[i].uncountable) throw unreadable(name);
            }
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);

    // The whole backup loaded as the next start will load it, by the same reading code over the
    // backup's documents instead of the folder: what it refuses is refused here.
    QHash<QString, std::string_view> source;
    source.reserve(qsizetype(docs.size()));
    for (size_t i = 0; i < docs.size(); ++i) source.insert(docs[i].first, bodies[i]);
    // What the load reads as damaged (a list that would be over the cap once written, say) would
    // load as nothing: refused too, naming the first such document in the backup's order.
    // The whole backup's load, kept for the reload when it is asked for: the data, the days list,
    // the periods it loaded and the documents it left due.
    struct Checked {
        AppData data;
        QStringList days, due;
        QSet<QString> loadedDays, loadedMonths, loadedYears;
    } checked;
    QSet<QString> loadedByStart;
    const auto loadBackup = [&](const QHash<QString, std::string_view>& from) {
        State check(s.folder);  // its writer never writes
        check.source = &from;
        checked.data = check.load(now);
        checked.days = check.days;
        checked.due = check.due.names();
        checked.loadedDays = check.loadedDays;
        checked.loadedMonths = check.loadedMonths;
        checked.loadedYears = check.loadedYears;
        loadedByStart.clear();
        for (const QString& day : check.loadedDays) loadedByStart.insert(salesName(day));
        for (const QString& month : check.loadedMonths) loadedByStart.insert(movesName(month));
        for (const QString& year : check.loadedYears) loadedByStart.insert(entriesName(year));
        return check.writer.markedDamaged();
    };
    QStringList damaged;
    try {
        damaged = loadBackup(source);
        // The period documents that the start does not load are read as a report would read
        // them, their records counted and dropped.
        QStringList later;
        for (const auto& d : docs)
            if (!loadedByStart.contains(d.first) && shapeOf(d.first) == Shape::ListOfObjects &&
                !isFixedDocument(d.first))
                later.append(d.first);
        damaged += periodsOverCap(source, later);
    } catch (const std::exception&) {
        // The first document, in the backup's order, that the load refuses by itself (only the
        // fixed documents have strict readers).
        QString bad;
        for (size_t i = 0; i < docs.size() && bad.isEmpty(); ++i) {
            if (!isFixedDocument(docs[i].first)) continue;
            const QHash<QString, std::string_view> one{{docs[i].first, bodies[i]}};
            try {
                loadBackup(one);
            } catch (const std::exception&) {
                bad = docs[i].first;
            }
        }
        if (bad.isEmpty()) throw;
        throw unreadable(bad);
    }
    for (const auto& d : docs)
        if (damaged.contains(d.first)) throw unreadable(d.first);

    // Numbering continues after every number given, by the backup or by the shop it replaces: the
    // backup's counters, as they stand in it, are written raised to the highest number that its
    // sales hold, that this run gave (written or not) and that the replaced documents, the
    // counters and the copies kept aside hold. The replaced documents stay only in the aside folder.
    NumberHighs highs;
    for (const NumberHighs& n : numbers) highs.add(n);
    highs.add(s.issued);
    QStringList liveSales;
    for (const QString& day : salesDaysInFolder(s.folder)) liveSales.append(salesName(day));
    highs.add(s.numbersGiven(liveSales));
    const QString counters = QStringLiteral("counters.json");
    const auto it = std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d.first == counters; });
    AppData written;
    if (it != docs.end() && it->second.isObject())
        for (const JsonField& f : it->second.object())
            if (f.value.isNumber()) written.counters.insertOrAssign(f.keyText(), f.value.intValue());
    if (raiseCounters(written.counters, highs)) {
        std::string encoded = encodeCounters(written);
        if (it != docs.end()) {
            bodies[size_t(it - docs.begin())] = std::move(encoded);
        } else {
            // The counters the restore adds count as one of its documents: a restored shop can
            // always be backed up again.
            if (qsizetype(docs.size()) >= kBackupMaxDocuments) throw tooManyToRestore();
            docs.emplace_back(counters, JsonValue());
            bodies.push_back(std::move(encoded));
            names.insert(counters);
        }
    }
    source.clear();

    // A group interrupted earlier in this run is given up: its documents are replaced anyway, and
    // one that cannot be finished must not stand in the way.
    s.writer.discardInterrupted();

    // Every other backup-named document of the folder leaves it.
    QStringList moveAside;
    bool replacesAny = false;
    const QStringList files = QDir(s.folder.directory()).entryList({QStringLiteral("*.json.json")}, QDir::Files);
    for (const QString& file : files) {
        const QString name = file.chopped(5);
        if (!isBackupDocument(name)) continue;
        replacesAny = true;
        if (!names.contains(name)) moveAside.append(name);
    }
    if (qsizetype(docs.size()) + moveAside.size() > kJournalMaxEntries)
        throw AppError(QStringLiteral("The data folder has more than {count} documents, too many to replace in one restore."),
                       {{QStringLiteral("count"), QString::number(kJournalMaxEntries - kBackupMaxDocuments)}});

    std::vector<DocumentWrite> writes;
    writes.reserve(docs.size());
    for (size_t i = 0; i < docs.size(); ++i) writes.emplace_back(docs[i].first, std::move(bodies[i]));
    const QString aside = asideFolderName(s.folder, now);
    try {
        s.writer.enqueueReplacingAll(std::move(writes), moveAside, aside).waitForFinished();
    } catch (...) {
        // Before the journal stood nothing changed: saving stays as it was. After, the group is
        // finished now if the folder allows; otherwise at the next start, and memory is behind.
        if (!journalStands(s.folder)) throw;
        s.savesBlocked = true;
        s.writer.settle();
    }
    s.savesBlocked = true;
    // The restored documents replace whatever an earlier failed save left to write again.
    s.due.clear();
    clearLoadedPeriods();
    // What the check accepted holds no damaged document; those of the replaced shop are aside.
    s.damagedAtLoad.clear();
    if (loaded) {
        // The folder now holds what the check loaded, with the counters raised as written: the
        // store stands as after a load of it, without reading it again.
        raiseCounters(checked.data.counters, highs);
        *loaded = std::move(checked.data);
        s.days = checked.days;
        s.loadedDays = checked.loadedDays;
        s.loadedMonths = checked.loadedMonths;
        s.loadedYears = checked.loadedYears;
        s.due.markDue(checked.due);
        s.issued.add(countersHighs(loaded->counters));
        s.savesBlocked = false;
    }
    if (!replacesAny) {
        s.folder.removeOwnFolderIfEmpty(aside);
        return {};
    }
    return s.folder.pathOfOwnFile(aside);
}

}  // namespace calvera
