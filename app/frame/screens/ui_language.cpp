/*
 * Switches Qt to a language by setting the default locale, the layout direction and then the
 * qtbase translator. Two function statics carry state between calls: the code in force, which ends
 * a repeated call early, and the installed translator.
 */
#include "frame/screens/ui_language.h"

#include "frame/translations.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace calvera {

void applyUiLanguage(const QString& code) {
    static QString applied;
    static std::unique_ptr<QTranslator> toolkitTexts;
    const Language& language = languageByCode(code);
    if (language.code == applied) return;
    applied = language.code;

    const QLocale locale(language.code);
    QLocale::setDefault(locale);
    QGuiApplication::setLayoutDirection(language.rtl ? Qt::RightToLeft : Qt::LeftToRight);

    // The old texts go before the new ones are sought, so a language without a qtbase file shows
    // Qt's built-in English, not the previous language.
    if (toolkitTexts) {
        QCoreApplication::removeTranslator(toolkitTexts.get());
        toolkitTexts.reset();
    }
    if (language.code == QLatin1String("en")) return;
    // Looks for qtbase_<code> and the regional files the locale names (pt -> pt_BR, zh -> zh_CN).
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Installing does not pass ownership; the static keeps the translator alive.
        QCoreApplication::installTranslator(translator.get());
        toolkitTexts = std::move(translator);
    }
}

}  // namespace calvera
