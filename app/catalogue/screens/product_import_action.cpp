/*
 * Takes a product list from the open dialog into the catalogue and reports how it went.
 * importProducts runs the steps in order: pick and read, parse, apply to the catalogue, then hand
 * the pending write to runGuardedWrite, whose callback opens the result panel or puts the
 * catalogue back. What the callback needs is held in shared pointers and QPointers, since the
 * widget and the state may be gone when it runs. Errors thrown before that handover end in the two
 * catch blocks.
 */
#include "catalogue/screens/product_import_action.h"

#include "catalogue/import_file.h"
#include "catalogue/product_import.h"
#include "frame/app_state.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

namespace {

constexpr int kShownProblems = 20;
constexpr int kResultPanelWidth = 460;

QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // problems quote names from the file
    label->setWordWrap(true);
    return label;
}

}  // namespace

std::optional<PickedImportFile> pickImportFile(QWidget* parent) {
    const std::optional<PickedFile> picked =
        pickFileToOpen(parent, {QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("txt"), QStringLiteral("xlsx")});
    if (!picked) return std::nullopt;
    const std::optional<int64_t> size = pickedFileSize(*picked);
    // Only a known size can be refused here, and a file of exactly kMaxImportBytes still passes.
    if (size && *size > kMaxImportBytes) throw ImportError(QStringLiteral("The file is larger than 15 MB."));
    // No more than one byte past the limit, so that parseImportFile refuses a larger file (one
    // whose size could not be read, or that grew since) without it being read whole.
    return PickedImportFile{picked->name, readPickedFileBytes(*picked, kMaxImportBytes + 1)};
}

QWidget* importResultBody(const ImportResult& result, QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("importResult"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* counts = textLabel(translateWith(QStringLiteral("{added} added, {updated} updated."),
                                           {{QStringLiteral("added"), QString::number(result.added)},
                                            {QStringLiteral("updated"), QString::number(result.updated)}}),
                             body);
    counts->setObjectName(QStringLiteral("importCounts"));
    QFont bold = counts->font();
    bold.setBold(true);
    counts->setFont(bold);
    layout->addWidget(counts);
    const int problems = int(result.problems.size());
    for (int i = 0; i < problems && i < kShownProblems; ++i) {
        const auto& [message, args] = result.problems[size_t(i)];
        auto* line = textLabel(QStringLiteral("• ") + translateWith(message, args), body);
        line->setObjectName(QStringLiteral("importProblem"));
        layout->addWidget(line);
    }
    // With 23 problems, 20 lines are listed above and this one reads "…and 3 more"; with exactly
    // 20 it is left out.
    if (problems > kShownProblems) {
        auto* more = textLabel(translateWith(QStringLiteral("…and {n} more"),
                                             {{QStringLiteral("n"), QString::number(problems - kShownProblems)}}),
                               body);
        more->setObjectName(QStringLiteral("importMoreProblems"));
        layout->addWidget(more);
    }
    layout->addSpacing(8);
    layout->addWidget(textLabel(translate(QStringLiteral(
                                    "Columns recognised: name, generic, strength, form, pack size, price, unit price, "
                                    "cost, barcode, SKU, category, stock, batch, expiry, prescription, tax.")),
                                body));
    return body;
}

void importProducts(QWidget* place, AppState& state) {
    QPointer<QWidget> guard(place);
    // Kept apart from guard because place can be destroyed while its window lives on, and
    // place->window() could then no longer be asked.
    QPointer<QWidget> window(place ? place->window() : nullptr);
    const auto shown = [&] { return guard && guard->isVisible(); };
    try {
        std::optional<PickedImportFile> file = pickImportFile(place);
        // Place may have been hidden or destroyed while the dialog was open; stopping here leaves
        // the catalogue untouched.
        if (!file || !shown()) return;
        ImportTable table = parseImportFile(file->bytes, file->name);
        // The raw bytes can be up to 15 MB, so they are let go before the import is applied.
        file.reset();
        AppliedImport applied = applyImport(state, std::move(table));
        // The panel needs the counts and the problems only.
        auto summary = std::make_shared<ImportResult>();
        summary->added = applied.result.added;
        summary->updated = applied.result.updated;
        summary->problems = std::move(applied.result.problems);
        auto undo = std::make_shared<ImportUndo>(std::move(applied.undo));
        QPointer<AppState> owner(&state);
        // The callback takes guard by value and repeats the visibility test itself, because shown
        // refers to locals of importProducts that may be gone when it runs.
        runGuardedWrite(place, std::move(applied.written), [guard, summary, undo, owner](bool written) {
            // A failed write has been reported at the foot of the window: the catalogue goes back
            // to what the disk holds, and nothing says the import finished.
            if (!written) {
                // Comes before the test of guard, so the catalogue is put back even when place has
                // gone.
                if (owner) putBackImport(*owner, *undo);
                return;
            }
            if (!guard || !guard->isVisible()) return;
            openPanel(
                guard, translate(QStringLiteral("Import finished")),
                [summary](QWidget* p) { return importResultBody(*summary, p); }, {}, kResultPanelWidth);
        });
    } catch (const ImportError& e) {
        if (shown()) showSnack(guard, e.message(), true);
    } catch (...) {
        // Takes whatever else was thrown up to the handover; a write that fails later reaches the
        // callback as written being false.
        reportGuardedFailure(guard, window, std::current_exception());
    }
}

}  // namespace calvera
