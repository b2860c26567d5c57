#pragma once
// The language picker: a panel with "Same as this device" and the 17 languages by their own names.

#include <QString>

#include <optional>

class QWidget;

namespace calvera {

// Opens the picker over the window of place with the row of current marked and waits: the chosen
// row's value (a language code, or "" for the device's language), or nothing when the panel was
// closed without a choice.
std::optional<QString> pickLanguage(QWidget* place, const QString& current);

}  // namespace calvera
