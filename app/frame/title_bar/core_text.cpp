#include "frame/title_bar/core_text.h"

#include <utility>

namespace calvera {

namespace {
TextHook& hookSlot() {
    static TextHook hook = fillPlaceholders;
    return hook;
}
}  // namespace

const TextHook& textHook() { return hookSlot(); }

void setTextHook(TextHook hook) {
    // An empty hook would make every text of the title bar throw; keep the placeholder step instead.
    hookSlot() = hook ? std::move(hook) : TextHook(fillPlaceholders);
}

QString coreText(const QString& text, const TextArgs& args) { return hookSlot()(text, args); }

}  // namespace calvera
