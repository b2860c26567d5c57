#include "catalogue/screens/expiry_date_picker.h"

#include "frame/screens/controls.h"
#include "frame/screens/panel.h"
#include "frame/translations.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace calvera {

namespace {

// A locale change (the calendar taking its window's locale when placed, or the language changing)
// can change the first day of the week, which moves every day to another cell while the grid's
// selected cell stays where it was: the grid would then mark another day than selectedDate. The
// selection is put back on the selected date after each change.
class ExpiryCalendar : public QCalendarWidget {
public:
    using QCalendarWidget::QCalendarWidget;

protected:
    bool event(QEvent* e) override {
        const QDate kept = selectedDate();
        const bool handled = QCalendarWidget::event(e);
        if (e->type() == QEvent::LocaleChange) setSelectedDate(kept);
        return handled;
    }
};

}  // namespace

LocalTime defaultExpiryDate(const LocalTime& today) {
    const QDate d = today.date();
    const int year = d.year() + 1;
    if (d.month() == 2 && d.day() == 29 && !QDate::isLeapYear(year)) return LocalTime::fromParts(year, 3, 1);
    return LocalTime::fromParts(year, d.month(), d.day());
}

Panel* openExpiryDatePicker(QWidget* place, const std::optional<LocalTime>& initial, const LocalTime& today) {
    const QDate first(today.date().year() - 5, 1, 1);
    const QDate last(today.date().year() + 15, 1, 1);
    const QDate start = (initial ? *initial : defaultExpiryDate(today)).date();
    auto calendar = std::make_shared<QPointer<QCalendarWidget>>();
    auto content = [calendar, first, last, start](QWidget*) -> QWidget* {
        auto* c = new ExpiryCalendar;
        c->setObjectName(QStringLiteral("expiryCalendar"));
        c->setDateRange(first, last);
        // A date outside the range shows the nearest selectable one.
        c->setSelectedDate(std::clamp(start, first, last));
        c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        c->setGridVisible(false);
        c->setMinimumHeight(280);
        *calendar = c;
        return c;
    };
    auto actions = [calendar](QWidget* panel) -> QList<QWidget*> {
        QPushButton* cancel = makeButton(ButtonVariant::Text, translate(QStringLiteral("Cancel")));
        cancel->setObjectName(QStringLiteral("cancelDate"));
        QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { dismissPanel(panel); });
        QPushButton* ok = makeButton(ButtonVariant::Filled, translate(QStringLiteral("OK")));
        ok->setObjectName(QStringLiteral("chooseDate"));
        auto choose = [panel, calendar] {
            if (*calendar) closePanel(panel, LocalTime::fromDate((*calendar)->selectedDate()));
        };
        QObject::connect(ok, &QPushButton::clicked, panel, choose);
        return {cancel, ok};
    };
    Panel* panel = openPanel(place, translate(QStringLiteral("Expiry date")), content, actions, 400);
    if (panel && *calendar)
        QObject::connect(calendar->data(), &QCalendarWidget::activated, panel,
                         [panel](QDate date) { closePanel(panel, LocalTime::fromDate(date)); });
    return panel;
}

std::optional<LocalTime> pickExpiryDate(QWidget* place, const std::optional<LocalTime>& initial, const LocalTime& today) {
    const std::optional<std::any> result = execPanel(openExpiryDatePicker(place, initial, today));
    if (result)
        if (const LocalTime* date = std::any_cast<LocalTime>(&*result)) return *date;
    return std::nullopt;
}

}  // namespace calvera
