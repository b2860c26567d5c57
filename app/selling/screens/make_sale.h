#pragma once
// The press that makes a sale or a refund from a panel: the action runs under the panel's save
// gate, and the panel closes with the sale it made.

#include "frame/app_state.h"
#include "frame/screens/run_save.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QWidget;

namespace calvera {

// Runs make through gate at place (button, may be null, disabled meanwhile) and keeps the sale it
// made in *made. A refusal (no sale, the reason in the future) is shown there and nothing is kept:
// the panel stays open for another try. Once the sale is made, saved or not (a failed write is
// shown at the foot of the window as keptUnsaved says), the panel that holds place closes with it
// if it is still open, so the same sale is never offered again. made (and whatever owns it) is
// held until the writes end.
void makeSaleThenClose(const SaveGate& gate, QWidget* place, QPushButton* button,
                       std::shared_ptr<std::optional<Sale>> made, std::function<AppState::CompletedSale()> make);

// The writes of a sale or refund already in memory: a failure becomes an AppError that names it
// and says it is kept and written with the next save, so that it is not made again; the write's
// own failure is nested in it (logged by the guarded runner).
QFuture<void> keptUnsaved(QFuture<void> saved, const Sale& sale);

}  // namespace calvera
