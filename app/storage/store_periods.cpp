/*
 * Claims period keys before their documents are read; the caller unclaims them on failure.
 */
#include "storage/store_periods.h"

namespace calvera::store {

QStringList markNew(QSet<QString>& loaded, const QStringList& keys) {
    QStringList out;
    for (const QString& key : keys) {
        if (loaded.contains(key)) continue;
        // Inserting during the loop also skips a key repeated in keys.
        loaded.insert(key);
        out.append(key);
    }
    return out;
}

}  // namespace calvera::store
