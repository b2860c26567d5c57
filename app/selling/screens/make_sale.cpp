#include "selling/screens/make_sale.h"

#include "frame/screens/panel.h"

#include <QPointer>

#include <utility>

namespace calvera {

void makeSaleThenClose(const SaveGate& gate, QWidget* place, QPushButton* button,
                       std::shared_ptr<std::optional<Sale>> made, std::function<AppState::CompletedSale()> make) {
    QPointer<Panel> panel = Panel::of(place);
    gate.run(
        place, button,
        [made, make = std::move(make)] {
            AppState::CompletedSale done = make();
            *made = std::move(done.sale);
            return done.saved;
        },
        [made, panel](bool) {
            if (*made && panel && panel->isOpen()) panel->closeWith(**made);
        });
}

}  // namespace calvera
