#include "accounts/name_order.h"

namespace calvera {

int compareNameKeys(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        // Code units, not code points: a character above U+FFFF (a surrogate pair, 0xD800..0xDFFF)
        // sorts before a character of U+E000..U+FFFF.
        if (pa[i] != pb[i]) return int(pa[i].unicode()) - int(pb[i].unicode());
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compareByName(const QString& a, const QString& b) { return compareNameKeys(nameKey(a), nameKey(b)); }

}  // namespace calvera
