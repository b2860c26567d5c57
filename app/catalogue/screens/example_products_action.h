#pragma once
// The settings screen's "Add example products".

class QWidget;

namespace calvera {

class AppState;

// Adds the example products under the guarded runner. Once the last one is stored and place is
// still shown: "Example products added.". A barcode clash or a failed write shows the guarded
// runner's message instead.
void addExampleProductsAction(QWidget* place, AppState& state);

}  // namespace calvera
