#pragma once
// The looks screens are pictured in, and putting a look in force: the theme, and the language of
// the texts with the layout direction that follows it.

#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"

#include <QApplication>
#include <QString>

namespace calvera::test {

struct Look {
    const char* name;
    bool dark;
    const char* language;
};
// The three looks every screen is pictured in.
inline constexpr Look kLooks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"rtl", false, "ar"}};

// The language of the texts, and the layout direction that follows it.
inline void applyLanguage(const QString& language) {
    setLanguage(language);
    applyUiLanguage(language);
}
inline void applyLook(bool dark, const QString& language) {
    applyTheme(*qApp, dark ? darkTheme() : lightTheme());
    applyLanguage(language);
}
inline void applyLook(const Look& look) { applyLook(look.dark, QString::fromLatin1(look.language)); }

}  // namespace calvera::test
