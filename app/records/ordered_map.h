#pragma once
// A map that keeps its keys in the order they were first inserted. Lookup by key is O(1) through
// a hash of positions; assigning to an existing key keeps its place; erasing keeps the order of the
// remaining entries (O(n), which suits the rare deletions of catalogue records).
//
// Iteration gives std::pair<K, V> entries in order. Never change an entry's key through an
// iterator: the position index would no longer find it.

#include <QHash>

#include <cstddef>
#include <utility>
#include <vector>

namespace calvera {

template <typename K, typename V>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> init) {
        for (const auto& e : init) insertOrAssign(e.first, e.second);
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        index_.clear();
    }
    void reserve(size_t n) {
        entries_.reserve(n);
        index_.reserve(qsizetype(n));
    }

    bool contains(const K& key) const { return index_.contains(key); }

    // Position of key in the order, or -1.
    ptrdiff_t indexOf(const K& key) const {
        auto it = index_.constFind(key);
        return it == index_.cend() ? -1 : ptrdiff_t(*it);
    }

    // The value under key, or nullptr.
    V* find(const K& key) {
        auto it = index_.constFind(key);
        return it == index_.cend() ? nullptr : &entries_[*it].second;
    }
    const V* find(const K& key) const {
        auto it = index_.constFind(key);
        return it == index_.cend() ? nullptr : &entries_[*it].second;
    }

    // The value under key, or a default-constructed value when missing.
    V value(const K& key, const V& fallback = V()) const {
        const V* v = find(key);
        return v ? *v : fallback;
    }

    // The value under key; inserts a default-constructed value at the end when missing.
    V& operator[](const K& key) {
        if (V* v = find(key)) return *v;
        return append(key, V());
    }

    // Sets the value under key: a new key goes to the end, an existing key keeps its place.
    // Gives true when the key was new.
    bool insertOrAssign(const K& key, V value) {
        if (V* v = find(key)) {
            *v = std::move(value);
            return false;
        }
        append(key, std::move(value));
        return true;
    }

    // Removes key; the other entries keep their order. Gives true when the key was present.
    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        const size_t pos = *it;
        index_.erase(it);
        entries_.erase(entries_.begin() + ptrdiff_t(pos));
        for (size_t i = pos; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return true;
    }

    // Entry by position in the order.
    Entry& at(size_t i) { return entries_.at(i); }
    const Entry& at(size_t i) const { return entries_.at(i); }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const_iterator cbegin() const { return entries_.cbegin(); }
    const_iterator cend() const { return entries_.cend(); }

    std::vector<K> keys() const {
        std::vector<K> out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) out.push_back(e.first);
        return out;
    }

    // Equal when both hold the same entries in the same order.
    bool operator==(const OrderedMap& o) const { return entries_ == o.entries_; }

private:
    V& append(const K& key, V value) {
        index_.insert(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
        return entries_.back().second;
    }

    std::vector<Entry> entries_;
    QHash<K, size_t> index_;
};

}  // namespace calvera
