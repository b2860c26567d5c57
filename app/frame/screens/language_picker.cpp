/*
 * Builds a column of radio rows, one for the device's language and one for each supported
 * language, and runs it in a panel whose result is the value of the clicked row.
 */
#include "frame/screens/language_picker.h"

#include "frame/screens/controls.h"
#include "frame/screens/panel.h"
#include "frame/translations.h"

#include <QVBoxLayout>

namespace calvera {

std::optional<QString> pickLanguage(QWidget* place, const QString& current) {
    auto content = [current](QWidget* panelPlace) -> QWidget* {
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("languageList"));
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto addRow = [&](const QString& title, const QString& subtitle, const QString& value) {
            auto* row = new RadioRow(title, subtitle, value == current, list);
            row->setProperty("value", value);
            // A click closes the panel at once, with no confirming step. The value is captured by
            // copy because addRow's arguments are gone by then.
            QObject::connect(row, &RadioRow::chosen, panelPlace,
                             [panelPlace, value] { closePanel(panelPlace, value); });
            column->addWidget(row);
        };
        // An empty current marks this row; the subtitle names the language the device setting
        // resolves to.
        addRow(translate(QStringLiteral("Same as this device")),
               languageByCode(deviceLanguage()).nativeName, QString());
        for (const Language& language : supportedLanguages()) {
            addRow(language.nativeName, QString(), language.code);
        }
        return list;
    };
    return showPanel<QString>(place, translate(QStringLiteral("Language")), content, {}, 420);
}

}  // namespace calvera
