#pragma once
// The interface's texts: English in the code, looked up in the current language's table.

#include "records/values.h"

#include <QString>

namespace calvera {

// The current language's text for an English UI text (or the text itself), with each {name}
// placeholder filled from args in order.
QString translateWith(const QString& text, const TextArgs& args);
inline QString translate(const QString& text, const TextArgs& args = {}) {
    return translateWith(text, args);
}

}  // namespace calvera
