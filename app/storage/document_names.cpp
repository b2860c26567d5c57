/*
 * Builds the names of documents split by day, month or year, and recognises such names again by
 * pattern, without touching the disk.
 */
#include "storage/document_names.h"

#include <QDate>
#include <QRegularExpression>

namespace calvera {

// The key is inserted unchecked; only a yyyy-MM-dd day gives a name that isBackupDocument accepts.
QString salesName(const QString& day) { return QStringLiteral("sales-") + day + QStringLiteral(".json"); }
QString movesName(const QString& month) { return QStringLiteral("moves-") + month + QStringLiteral(".json"); }
QString entriesName(const QString& year) { return QStringLiteral("entries-") + year + QStringLiteral(".json"); }
QString yearKey(const LocalTime& t) { return QString::number(t.year()); }

QString salesDayOfFile(const QString& fileName) {
    static const QRegularExpression file(QStringLiteral("^sales-([0-9]{4}-[0-9]{2}-[0-9]{2})\\.json\\.json$"));
    const QRegularExpressionMatch m = file.match(fileName);
    if (!m.hasMatch()) return {};
    const QString day = m.captured(1);
    // The pattern checks digits only, so the calendar decides here: sales-2023-02-30.json.json
    // matches but gives an empty text.
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid() ? day : QString();
}

// Takes document names, not file names: settings.json is accepted, settings.json.json is not.
bool isBackupDocument(const QString& name) {
    // The whole text must match: "$" alone would also match before a final line break.
    static const QRegularExpression accepted(QRegularExpression::anchoredPattern(QStringLiteral(
        "(settings|products|customers|suppliers|counters|shifts|held|days)\\.json"
        "|sales-[0-9]{4}-[0-9]{2}-[0-9]{2}\\.json|moves-[0-9]{4}-[0-9]{2}\\.json|entries-[0-9]{4}\\.json")));
    return accepted.match(name).hasMatch();
}

}  // namespace calvera
