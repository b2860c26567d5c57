/*
 * Lets the user type what the shelves hold for one product and records it as a stock count.
 * openStockCount copies the product and shares one CountForm between the panel's content and its
 * Save button. countForm fills that form with fields, and each press of Save hands PanelSave the
 * action built in onSaveCount, which reads the texts back through readCount and passes them to
 * recordStockCount or recordBatchCount. Fields, prefilled texts and batches are matched by index,
 * so all three must come from the same copy of the product.
 */
#include "catalogue/screens/stock_count_panel.h"

#include "catalogue/product_store.h"
#include "catalogue/product_text.h"
#include "catalogue/screens/text_field.h"
#include "catalogue/stock_count.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/translations.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace calvera {

namespace {

constexpr int kSingleWidth = 400;
constexpr int kBatchesWidth = 440;

// Shared by the panel's callbacks, while the widgets have their own lifetime: the QPointers turn
// null once those are deleted. counts and prefilled grow together, so entry i of both stands for
// batch i, or entry 0 for the whole stock when there are no batches.
struct CountForm {
    std::vector<QPointer<TextField>> counts;  // one, or one per batch
    std::vector<std::pair<QString, double>> prefilled;  // per field: the text it opened with, the quantity held
    QPointer<TextField> reason;
    QPointer<QWidget> widget;
};

// The number of count field i (nothing when it does not read as one); a field left as prefilled
// counts the quantity held exactly.
std::optional<double> readCount(const CountForm& form, size_t i) {
    return readCountedQty(form.counts[i]->text(), form.prefilled[i].first, form.prefilled[i].second);
}

QString batchLabel(const Batch& b) {
    return b.number.isEmpty() ? translate(QStringLiteral("No batch number"))
                              : translate(QStringLiteral("Batch {number}"), {{QStringLiteral("number"), b.number}});
}

QWidget* countForm(CountForm& form, const Product& product) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("stockCountForm"));
    form.widget = widget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (product.batches.empty()) {
        auto* field = new TextField(
            translate(QStringLiteral("Counted quantity ({unit})"), {{QStringLiteral("unit"), translate(product.unit)}}),
            formatQty(product.stock), QStringLiteral("countedQty"),
            translate(QStringLiteral("Currently {n}"), {{QStringLiteral("n"), stockText(product)}}));
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        form.counts.push_back(field);
        // The text is taken back from the field rather than from formatQty, so the later
        // comparison is with exactly what the line edit held.
        form.prefilled.emplace_back(field->text(), product.stock);
        column->addWidget(field);
    } else {
        QLabel* intro = plainLabel(translate(QStringLiteral("Count each batch in packs. Use 0 for a batch that is gone.")));
        intro->setWordWrap(true);
        column->addWidget(intro);
        for (size_t i = 0; i < product.batches.size(); ++i) {
            const Batch& b = product.batches[i];
            const QString helper = b.expiry ? translate(QStringLiteral("Expires {date}"),
                                                        {{QStringLiteral("date"), formatDate(*b.expiry)}})
                                            : QString();
            auto* field = new TextField(batchLabel(b), formatQty(b.qty), QStringLiteral("batchCount%1").arg(i), helper);
            // The hints only steer an on-screen keyboard; other text can still be typed and is
            // judged by readCount when Save is pressed.
            field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhPreferNumbers);
            form.counts.push_back(field);
            form.prefilled.emplace_back(field->text(), b.qty);
            column->addWidget(field);
        }
    }
    form.reason = new TextField(translate(QStringLiteral("Reason")), translate(QString::fromLatin1(kStockCountNote)),
                                QStringLiteral("countReason"));
    column->addWidget(form.reason);
    if (!form.counts.empty()) {
        focusWhenShown(form.counts.front()->lineEdit());
    }
    return widget;
}

// A count is made once: when its write fails, the batches counted to 0 have left the list and
// the fields no longer stand for the batches they were typed for, so the form is locked and a
// retry writes what is due.
void onSaveCount(const std::shared_ptr<CountForm>& form, AppState& state, const Product& product, QWidget* panel,
                 QPushButton* save, PanelSave saving) {
    // The write can end after the panel has gone; then there is nothing left to close.
    QPointer<QWidget> panelGuard(panel);
    const auto closeWhenSaved = [panelGuard] {
        if (panelGuard) closePanel(panelGuard, true);
    };
    // The action holds a share of the form and its own copy of the product, so it does not depend
    // on this call's arguments; state is held by reference and must outlive it. Throwing AppError
    // leaves before anything is recorded.
    saving.press(
        panel, save,
        [&state, form, product]() -> QFuture<void> {
            const QString reason = trimText(form->reason->text());
            if (product.batches.empty()) {
                const std::optional<double> counted = readCount(*form, 0);
                if (!counted) throw AppError(QStringLiteral("Enter a number."));
                return recordStockCount(state, product, reason, *counted);
            }
            std::map<QString, double> counts;  // by batch number: the stored list may have changed meanwhile
            for (size_t i = 0; i < form->counts.size() && i < product.batches.size(); ++i) {
                // Every field is read before anything is recorded, so one bad entry refuses the
                // whole count: with 12 in the first field and -1 in the second, the 12 is not
                // recorded either.
                const std::optional<double> counted = readCount(*form, i);
                if (!counted || *counted < 0) throw AppError(QStringLiteral("Enter a number."));
                counts.emplace(product.batches[i].number, *counted);
            }
            return recordBatchCount(state, product, counts, reason);
        },
        closeWhenSaved);
}

}  // namespace

Panel* openStockCount(QWidget* place, AppState& state, const Product& product) {
    auto form = std::make_shared<CountForm>();
    // A copy, because the panel stays open after this returns and product may not last that long;
    // it also keeps batch i under field i if the stored batches change.
    const Product counted = product;
    const QString title = translate(QStringLiteral("Count stock: {name}"), {{QStringLiteral("name"), product.name}});
    auto content = [form, counted](QWidget*) { return countForm(*form, counted); };
    auto actions = [form, counted, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save count")));
        save->setObjectName(QStringLiteral("saveCount"));
        // Needs countForm to have run, since that sets form->widget; before it, the pointer would
        // be null.
        const PanelSave saving(state, form->widget);
        // With panel as the context object, the connection ends when the panel is destroyed, so
        // the raw pointer is not used after that.
        QObject::connect(save, &QPushButton::clicked, panel, [form, counted, &state, panel, save, saving] {
            onSaveCount(form, state, counted, panel, save, saving);
        });
        if (form->reason) submitOnEnter(form->reason->lineEdit(), save);
        return {save};
    };
    return openPanel(place, title, content, actions, product.batches.empty() ? kSingleWidth : kBatchesWidth);
}

void showStockCount(QWidget* place, AppState& state, const Product& product) {
    execPanel(openStockCount(place, state, product));
}

}  // namespace calvera
