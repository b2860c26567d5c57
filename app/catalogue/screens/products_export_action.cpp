#include "catalogue/screens/products_export_action.h"

#include "catalogue/products_export.h"
#include "frame/app_state.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"

#include <QPointer>
#include <QWidget>

namespace calvera {

bool exportProducts(QWidget* place, const AppState& state) {
    QPointer<QWidget> guard(place);
    // Under the guarded runner, so a file that could not be written is never reported as nothing.
    const std::optional<bool> saved = runGuarded(place, [&] {
        return saveTextFile(place, QString::fromLatin1(kProductsExportName), catalogueCsv(state.data()));
    });
    if (!saved || !*saved) return false;
    if (guard && guard->isVisible()) showSnack(guard, translate(QStringLiteral("Products exported.")));
    return true;
}

}  // namespace calvera
