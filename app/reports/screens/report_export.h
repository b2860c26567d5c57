#pragma once
// The "Export CSV" flow of the Reports page: the "Export" panel (summary report or every sale),
// then the period's CSV text offered through the save dialog under "report-" or "sales-", the
// period's first day and ".csv".

#include "reports/report_period.h"

class QWidget;

namespace calvera {

class AppState;

enum class ExportChoice { Summary, Sales };

// The content of the "Export" panel: two rows that close the panel holding place with their
// ExportChoice.
QWidget* exportChoice(QWidget* place);

// Asks what to export, then writes the period of range as it is when the panel closes. The figures
// come from the whole period: its sales documents are loaded first, and after a failed start-up
// load nothing is written and the load error is shown. A cancelled dialog ends silently; a failed
// write is shown at the foot of the window; a saved file shows "Exported.".
void exportReport(QWidget* page, AppState& state, ReportRange range);

}  // namespace calvera
