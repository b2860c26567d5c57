#pragma once
// What the settings editors read from typed text, and how the settings rows show stored values.
// Each reader throws AppError before anything changes when it refuses the text.

#include "records/catalogue_records.h"

#include <QString>

namespace calvera {

// The store tax rate typed in its editor: every "%" is dropped and the rest read as a number. Refuses
// anything but a number from 0 to 100 inclusive ("Tax rate must be 0 to 100.").
double parseStoreTaxRate(const QString& text);

// The low-stock alert typed in its editor ("%" is not dropped). Refuses anything but a finite number
// of 0 or more ("Low stock alert must be 0 or more.").
double parseLowStockAlert(const QString& text);

// The address on one line: each line break (CR LF, LF or CR) becomes ", ".
QString joinedAddress(const QString& address);

// The pharmacy name to store for the typed text: the trimmed text, or the translated "My Pharmacy"
// when it is empty.
QString storeNameFrom(const QString& text);

}  // namespace calvera
