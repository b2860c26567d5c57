#pragma once
// The toolkit's side of the current language: the default locale (number and date forms of the
// toolkit's own controls), the layout direction, and Qt's own texts (standard dialogs, context
// menus of text fields) in that language.

#include <QString>

namespace calvera {

// Applies code (one of the 17; anything else counts as English): QLocale::setDefault, right to
// left for Arabic and Urdu, and Qt's qtbase translation when one is installed for the language.
// Needs a QGuiApplication. Applying the code already in force does nothing.
void applyUiLanguage(const QString& code);

}  // namespace calvera
