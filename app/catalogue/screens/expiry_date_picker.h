#pragma once
// The date picker of expiry dates (product editor, receiving stock).

#include "records/local_time.h"

#include <optional>

class QWidget;

namespace calvera {

class Panel;

// The date the picker starts on without a chosen one: the same month and day a year after today
// (29 February becomes 1 March).
LocalTime defaultExpiryDate(const LocalTime& today);

// Opens the picker with the help text "Expiry date" on initial (or defaultExpiryDate), allowing
// 1 January five years before today's year to 1 January fifteen years after it; returns at once.
// The panel closes with the chosen date (a LocalTime at the start of the day) or with nothing.
Panel* openExpiryDatePicker(QWidget* place, const std::optional<LocalTime>& initial, const LocalTime& today);

// The same, waiting for the choice: the chosen date, or nothing when dismissed.
std::optional<LocalTime> pickExpiryDate(QWidget* place, const std::optional<LocalTime>& initial, const LocalTime& today);

}  // namespace calvera
