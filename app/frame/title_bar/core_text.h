#pragma once
// The text function of the title bar and update check. By itself it only fills placeholders; the
// entry point points the hook at the application's translations before anything is shown.

#include "records/values.h"

#include <QString>

#include <functional>

namespace calvera {

using TextHook = std::function<QString(const QString& text, const TextArgs& args)>;

// The hook coreText goes through; fillPlaceholders until it is replaced.
const TextHook& textHook();
void setTextHook(TextHook hook);

QString coreText(const QString& text, const TextArgs& args = {});

}  // namespace calvera
