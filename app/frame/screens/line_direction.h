#pragma once
// Placing things at the start and end of the line rather than at the left and right: the start is
// the right in a right-to-left layout (Arabic, Urdu). The helper follows later changes of the
// widget's layout direction.

class QLayout;

namespace calvera {

// Sets layout's margins by the start and end of the line (layouts keep margins as left and right).
// A layout not yet on a widget takes start as its left.
void setStartEndMargins(QLayout* layout, int start, int top, int end, int bottom);

}  // namespace calvera
