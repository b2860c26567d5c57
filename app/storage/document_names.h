#pragma once
// The names of the data folder's documents: the eight fixed documents and the period documents of
// sales (a day each), stock moves (a month each) and ledger entries (a year each).

#include "records/local_time.h"

#include <QString>

namespace calvera {

// The fixed documents, in the order a backup lists them.
inline constexpr const char* kFixedDocuments[] = {"settings.json", "products.json", "customers.json",
                                                  "suppliers.json", "counters.json", "shifts.json",
                                                  "held.json",     "days.json"};

QString salesName(const QString& day);      // "sales-YYYY-MM-DD.json"
QString movesName(const QString& month);    // "moves-YYYY-MM.json"
QString entriesName(const QString& year);   // "entries-YYYY.json"
// The key of a time's ledger year ("YYYY"), as entriesName takes it.
QString yearKey(const LocalTime& t);

// The files of the sales documents in the data folder, for listing it: each document's file is
// its name followed by ".json".
inline constexpr const char* kSalesFilePattern = "sales-*.json.json";
// The day key of a sales document's file ("sales-2025-03-07.json.json" gives "2025-03-07"), or an
// empty text for the file of any other document and for a day that no date has.
QString salesDayOfFile(const QString& fileName);

// True for the names of the documents a backup carries: the fixed documents and the sales days,
// stock-move months and ledger years (sales-YYYY-MM-DD.json, moves-YYYY-MM.json, entries-YYYY.json).
bool isBackupDocument(const QString& name);

}  // namespace calvera
