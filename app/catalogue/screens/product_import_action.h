#pragma once
// The Products section's "Import": a product list picked in the open dialog is read, stored in
// the catalogue, and summed up in the "Import finished" panel.

#include "catalogue/import_types.h"

#include <optional>

class QWidget;

namespace calvera {

class AppState;

// Shows the open dialog for csv, tsv, txt and xlsx files: the picked file with its bytes, or nothing
// when cancelled. A file known to be above 15 MB raises ImportError "The file is larger than 15 MB."
// without being read; one whose size cannot be known is read no further than one byte past 15 MB.
std::optional<PickedImportFile> pickImportFile(QWidget* parent);

// The content of the "Import finished" panel: the counts, the first 20 problems (translated),
// how many more there are, and the columns the import recognises.
QWidget* importResultBody(const ImportResult& result, QWidget* parent = nullptr);

// The whole import from place (the Products section). An ImportError is shown untranslated as an
// error at the foot of the window and changes nothing; a refusal of the catalogue (full) is shown
// translated. Once stored, the products document is written; the "Import finished" panel opens
// only after that write succeeded (and while place is shown). A failed write is reported at the
// foot of the window and the catalogue is put back as it was (putBackImport). Nothing is shown
// once place has gone.
void importProducts(QWidget* place, AppState& state);

}  // namespace calvera
