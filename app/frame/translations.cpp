/*
 * Keeps one process-wide table of translated texts, looks English texts up in it and chooses the
 * language that fills it. setLanguage settles the code and reads that language's JSON file from
 * the source prefix; translateWith reads the table on each call, so a change shows in the next
 * lookup. The source prefix must be set before the language, because changing it reloads nothing.
 * deviceLanguage only suggests a code from the system's locales and leaves the state as it is.
 */
#include "frame/translations.h"

#include "records/json.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <exception>

namespace calvera {

namespace {

struct TranslationState {
    QHash<QString, QString> table;  // English text -> translated text; empty for English
    QString code = QStringLiteral("en");
    QString source = QStringLiteral(":/assets/l10n/");
};

// The state is built on first use, so code that runs during static initialisation finds it ready
// too.
TranslationState& state() {
    static TranslationState s;
    return s;
}

// Reads prefix + code + ".json"; an empty table when it is missing, malformed or not an object.
QHash<QString, QString> readTable(const QString& path) {
    QHash<QString, QString> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return table;
    const QByteArray bytes = file.readAll();
    // A read that stops part way may still return some bytes, so the error is checked before they
    // are parsed.
    if (file.error() != QFileDevice::NoError) return table;
    auto doc = JsonDocument::parse(bytes);
    if (!doc || !doc->root().isObject()) return table;
    // A name given twice counts with its last value, so a later empty value removes the entry.
    for (const JsonField field : doc->root().object()) {
        const QString key = QString::fromUtf8(field.key.data(), qsizetype(field.key.size()));
        // Leaving empty values out makes translateWith fall back to the English text instead of
        // showing a blank.
        if (field.value.isText() && !field.value.textView().empty())
            table.insert(key, field.value.text());
        else
            table.remove(key);
    }
    return table;
}

}  // namespace

QString translateWith(const QString& text, const TextArgs& args) {
    const auto& table = state().table;
    const auto it = table.constFind(text);
    const QString& s = it == table.constEnd() ? text : it.value();
    // Without args the text is returned as it stands, with its placeholders unfilled.
    if (args.empty()) return s;
    return fillPlaceholders(s, args);
}

const std::vector<Language>& supportedLanguages() {
    static const std::vector<Language> languages = {
        {QStringLiteral("en"), QStringLiteral("English"), false},
        {QStringLiteral("ar"), QStringLiteral("العربية"), true},
        {QStringLiteral("bn"), QStringLiteral("বাংলা"), false},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), false},
        {QStringLiteral("es"), QStringLiteral("Español"), false},
        {QStringLiteral("fr"), QStringLiteral("Français"), false},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी"), false},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia"), false},
        {QStringLiteral("ja"), QStringLiteral("日本語"), false},
        {QStringLiteral("ko"), QStringLiteral("한국어"), false},
        {QStringLiteral("pt"), QStringLiteral("Português"), false},
        {QStringLiteral("ru"), QStringLiteral("Русский"), false},
        {QStringLiteral("sw"), QStringLiteral("Kiswahili"), false},
        {QStringLiteral("tr"), QStringLiteral("Türkçe"), false},
        {QStringLiteral("ur"), QStringLiteral("اردو"), true},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt"), false},
        {QStringLiteral("zh"), QStringLiteral("中文"), false},
    };
    return languages;
}

const Language& languageByCode(const QString& code) {
    const auto& all = supportedLanguages();
    for (const auto& language : all)
        if (language.code == code) return language;
    // The fallback is the list's first entry, so English must stay first and the list must never
    // be empty.
    return all.front();
}

QString currentLanguageCode() { return state().code; }

void setLanguage(const QString& code) {
    const Language& language = languageByCode(code);
    auto& s = state();
    // The resolved code is stored, not the argument: an unknown "xx" is recorded as "en".
    s.code = language.code;
    if (language.code == QLatin1String("en")) {
        // English texts are the keys themselves, so an empty table makes each lookup miss and
        // return its own text.
        s.table.clear();
        return;
    }
    // The old table is replaced even when reading fails, so texts of the previous language do not
    // linger under the new code.
    s.table = readTable(s.source + language.code + QStringLiteral(".json"));
}

void setTranslationSource(const QString& prefix) { state().source = prefix; }

QString translationSource() { return state().source; }

QString canonicalLanguageSubtag(const QString& localeName) {
    QString subtag = localeName.trimmed();
    // Cuts at the first separator of any kind: "pt_BR.UTF-8" becomes "pt". A name without a
    // separator is kept whole.
    const qsizetype end = subtag.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    if (end >= 0) subtag.truncate(end);
    subtag = subtag.toLower();
    // Two-letter language subtags that the IANA registry marks deprecated, with their preferred
    // values. The three-letter deprecated subtags all map to languages outside the 17.
    static const QHash<QString, QString> preferred = {
        {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")},
        {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return preferred.value(subtag, subtag);
}

QString languageFromPreferred(const QStringList& preferredLocales) {
    // The user's order decides, not the order of the supported list: "nl-NL", "de-AT", "fr-FR"
    // gives "de", since "nl" has no match and "de" comes before "fr".
    for (const QString& name : preferredLocales) {
        const QString subtag = canonicalLanguageSubtag(name);
        if (subtag.isEmpty()) continue;
        for (const auto& language : supportedLanguages())
            if (language.code == subtag) return language.code;
    }
    return QStringLiteral("en");
}

QString deviceLanguage() {
    try {
        return languageFromPreferred(QLocale::system().uiLanguages());
    } catch (const std::exception&) {
        return QStringLiteral("en");
    }
}

}  // namespace calvera
