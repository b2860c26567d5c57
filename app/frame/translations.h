#pragma once
// The interface's texts: English in the code, looked up in the current language's table.
//
// The current language and its table are process-wide state, changed only by setLanguage; changing
// them notifies nobody, so the caller rebuilds the interface afterwards.

#include "records/values.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace calvera {

// The current language's text for an English UI text (or the text itself), with each {name}
// placeholder filled from args in order.
QString translateWith(const QString& text, const TextArgs& args);
inline QString translate(const QString& text, const TextArgs& args = {}) {
    return translateWith(text, args);
}

struct Language {
    QString code;        // two-letter code, also the table's file name
    QString nativeName;  // the language's own name for itself; never translated
    bool rtl = false;    // written right to left
};

// The 17 languages the interface speaks, English first; the order of the language picker.
const std::vector<Language>& supportedLanguages();

// The supported language with exactly this code; English when there is none.
const Language& languageByCode(const QString& code);

// The code of the language whose table is loaded ("en" until a language is chosen).
QString currentLanguageCode();

// Makes code the current language and loads its table. Never fails: an unknown code becomes "en";
// a table that is missing or unreadable leaves an empty table (texts show in English) while the
// code stays the chosen one. Only members whose value is a non-empty text are kept.
void setLanguage(const QString& code);

// Where the tables are read from: prefix + code + ".json". The default is the application's
// resources (":/assets/l10n/"); tests point it at a folder of their own.
void setTranslationSource(const QString& prefix);
QString translationSource();

// The language subtag of a locale name ("in_ID", "zh-Hant-TW", "pt-BR"), lower-cased, with a
// deprecated subtag replaced by its preferred value ("in" -> "id", "iw" -> "he", "mo" -> "ro").
QString canonicalLanguageSubtag(const QString& localeName);

// The first of the preferred locales whose language is one of the 17, in its canonical code; "en"
// when none is.
QString languageFromPreferred(const QStringList& preferredLocales);

// languageFromPreferred over the system's preferred languages; "en" when asking the system fails.
QString deviceLanguage();

}  // namespace calvera
