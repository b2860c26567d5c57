#pragma once
// The Products section's "Export CSV".

class QWidget;

namespace calvera {

class AppState;

// Offers every product of the catalogue (hidden ones included) as "medicines.csv" in the save
// dialog. Once the file is saved and place is still shown: "Products exported.". A cancelled dialog
// shows nothing; a failure of the dialog or of the write shows the guarded runner's message.
// Gives true when the file was saved.
bool exportProducts(QWidget* place, const AppState& state);

}  // namespace calvera
