#pragma once
// The one order of every name-sorted list (customers, suppliers, the customer picker...): names
// lower-cased, then compared by their UTF-16 code units one after another; on a common prefix the
// shorter name comes first. There is deliberately no locale collation, so the order is the same on
// every machine and in every language.

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace calvera {

// Negative when a sorts before b, zero when their lower-cased forms are equal, positive otherwise.
int compareByName(const QString& a, const QString& b);

// The same order on names that are already lower-cased (the sort key of a name).
int compareNameKeys(const QString& a, const QString& b);

// The sort key of a name: the name lower-cased (no locale).
inline QString nameKey(const QString& name) { return name.toLower(); }

// Sorts items by compareByName of nameOf(item), lower-casing each name once rather than at every
// comparison. Items whose keys are equal keep no defined order.
template <class T, class NameOf>
void sortByName(std::vector<T>& items, NameOf nameOf) {
    std::vector<std::pair<QString, T>> keyed;
    keyed.reserve(items.size());
    for (T& item : items) {
        QString key = nameKey(nameOf(item));
        keyed.emplace_back(std::move(key), std::move(item));
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return compareNameKeys(a.first, b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i) items[i] = std::move(keyed[i].second);
}

}  // namespace calvera
