#pragma once
// The containers of the stored records whose documents are long (customers, suppliers, stock moves,
// ledger entries; the products have their own, ProductCatalogue, built the same way). They give
// only const access to the records; the one way to change a stored record in place is change(),
// which moves the record's change mark (KeptText), so the text the store kept for the record is
// never used for a record that has changed since. Adding, replacing and removing whole records
// needs no mark: a new or replaced record brings its own.
//
// RecordMap<V>: records by id in the order they were first added (an OrderedMap); V is the record
// itself (suppliers) or a std::shared_ptr<const R> (customers, which carts hold). A shared record
// must have been made as a mutable R (std::make_shared<R>): change() changes that object in place,
// so whoever holds it sees the change.
//
// RecordList<R>: records in a list (the period documents' records: stock moves, ledger entries),
// with their kept texts beside them rather than in them.

#include "records/kept_text.h"
#include "records/ordered_map.h"

#include <QString>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace calvera {

namespace recordlists {

template <class V>
struct Held {
    using Record = V;
    static Record* of(V& v) { return &v; }
};
template <class R>
struct Held<std::shared_ptr<const R>> {
    using Record = R;
    // The record was made mutable (see above); only the container changes it.
    static Record* of(std::shared_ptr<const R>& v) { return v ? const_cast<R*>(v.get()) : nullptr; }
};

// Moves the record's mark when it goes out of scope: after a change, whether or not it finished.
template <class R>
struct MarkMoved {
    R& record;
    ~MarkMoved() { record.kept.moveMark(); }
};

}  // namespace recordlists

template <class V>
class RecordMap {
public:
    using Map = OrderedMap<QString, V>;
    using Entry = typename Map::Entry;
    using const_iterator = typename Map::const_iterator;
    using Record = typename recordlists::Held<V>::Record;

    RecordMap() = default;
    RecordMap(std::initializer_list<Entry> init) : map_(init) {}

    // ---- reading ----
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool contains(const QString& id) const { return map_.contains(id); }
    // Position of id in the order, or -1.
    ptrdiff_t indexOf(const QString& id) const { return map_.indexOf(id); }
    // The stored value under id, or nullptr.
    const V* find(const QString& id) const { return map_.find(id); }
    // The stored value under id, or fallback.
    V value(const QString& id, const V& fallback = V()) const { return map_.value(id, fallback); }
    // Entry by position in the order.
    const Entry& at(size_t i) const { return map_.at(i); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    const_iterator cbegin() const { return map_.cbegin(); }
    const_iterator cend() const { return map_.cend(); }
    std::vector<QString> keys() const { return map_.keys(); }
    bool operator==(const RecordMap& o) const { return map_ == o.map_; }

    // ---- changing ----
    // Stores value under id: a new id goes to the end, a known id keeps its place and its record
    // is replaced. Gives true when the id was new.
    bool insertOrAssign(const QString& id, V value) { return map_.insertOrAssign(id, std::move(value)); }
    // Removes the record under id; the others keep their order. Gives true when it was there.
    bool erase(const QString& id) { return map_.erase(id); }
    void clear() { map_.clear(); }
    void reserve(size_t n) { map_.reserve(n); }

    // Changes the stored record under id in place: calls fn(Record&) and moves the record's mark
    // (also when fn throws). Gives false, without calling fn, when no record has that id.
    template <class Fn>
    bool change(const QString& id, Fn&& fn) {
        V* v = map_.find(id);
        Record* r = v ? recordlists::Held<V>::of(*v) : nullptr;
        if (!r) return false;
        recordlists::MarkMoved<Record> moved{*r};
        r->kept.moveMark();
        std::forward<Fn>(fn)(*r);
        return true;
    }

private:
    Map map_;
};

template <class R>
class RecordList {
public:
    using value_type = R;
    using const_iterator = typename std::vector<R>::const_iterator;
    using iterator = const_iterator;  // records are changed through change() only

    RecordList() = default;
    RecordList(std::initializer_list<R> init) : list_(init) {}
    // From records made elsewhere.
    explicit RecordList(std::vector<R> records) : list_(std::move(records)) {}
    RecordList& operator=(std::vector<R> records) {
        list_ = std::move(records);
        kept_.clear();
        return *this;
    }
    RecordList& operator=(std::initializer_list<R> init) {
        list_ = init;
        kept_.clear();
        return *this;
    }

    // ---- reading ----
    size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    const R& operator[](size_t i) const { return list_[i]; }
    const R& at(size_t i) const { return list_.at(i); }
    const R& front() const { return list_.front(); }
    const R& back() const { return list_.back(); }
    const_iterator begin() const { return list_.begin(); }
    const_iterator end() const { return list_.end(); }
    const_iterator cbegin() const { return list_.cbegin(); }
    const_iterator cend() const { return list_.cend(); }
    const std::vector<R>& records() const { return list_; }
    operator const std::vector<R>&() const { return list_; }

    friend bool operator==(const RecordList& a, const RecordList& b) { return a.list_ == b.list_; }
    friend bool operator==(const RecordList& a, const std::vector<R>& b) { return a.list_ == b; }
    friend bool operator==(const std::vector<R>& a, const RecordList& b) { return a == b.list_; }

    // ---- the texts kept beside the records (KeptText) ----
    // Makes room for a text beside every record, unless there is. Done by the one thread that uses
    // the list before any task asks for a text: the texts themselves are then made by any thread,
    // each record's by one.
    void prepareTexts() const {
        if (kept_.size() != list_.size()) kept_.resize(list_.size());
    }
    // The record's change mark (0 until the first text or change), and whether a text made at it
    // is kept.
    uint32_t mark(size_t i) const { return i < kept_.size() ? kept_[i].mark() : 0; }
    bool kept(size_t i) const { return i < kept_.size() && kept_[i].kept(); }
    // The compact JSON of the record at i, made now unless it is kept at its present mark (after
    // prepareTexts). Throws what the record's writer throws; nothing is kept then.
    const std::string& keptText(size_t i) const {
        prepareTexts();
        return kept_[i].text(list_[i]);
    }

    // ---- changing ----
    void push_back(R r) {
        list_.push_back(std::move(r));
        if (!kept_.empty()) kept_.emplace_back();
    }
    template <class... Args>
    const R& emplace_back(Args&&... args) {
        const R& r = list_.emplace_back(std::forward<Args>(args)...);
        if (!kept_.empty()) kept_.emplace_back();
        return r;
    }
    void reserve(size_t n) { list_.reserve(n); }
    void clear() {
        list_.clear();
        kept_.clear();
    }
    // Drops the records from position n on (the records a change added, when it is not kept).
    void truncate(size_t n) {
        if (n >= list_.size()) return;
        list_.erase(list_.begin() + std::ptrdiff_t(n), list_.end());
        if (!kept_.empty()) kept_.resize(n);
    }
    // Puts records in front of the list, in their order.
    void prepend(std::vector<R> records) {
        if (records.empty()) return;
        const size_t added = records.size();
        records.reserve(records.size() + list_.size());
        for (R& r : list_) records.push_back(std::move(r));
        list_ = std::move(records);
        if (!kept_.empty()) kept_.insert(kept_.begin(), added, KeptText());
    }
    // Puts the records in the order given: order[k] is the position of the record that comes k-th
    // (a permutation of 0..size()-1). The records move with their texts; none changes.
    void reorder(const std::vector<size_t>& order) {
        std::vector<R> out;
        out.reserve(list_.size());
        for (size_t i : order) out.push_back(std::move(list_[i]));
        list_ = std::move(out);
        if (kept_.empty()) return;
        std::vector<KeptText> texts;
        texts.reserve(kept_.size());
        for (size_t i : order) texts.push_back(std::move(kept_[i]));
        kept_ = std::move(texts);
    }

    // Changes the record at position i in place: calls fn(R&) and moves the record's mark (also
    // when fn throws).
    template <class Fn>
    void change(size_t i, Fn&& fn) {
        R& r = list_.at(i);
        prepareTexts();
        KeptText& kept = kept_[i];
        kept.moveMark();
        struct Moved {
            KeptText& kept;
            ~Moved() { kept.moveMark(); }
        } moved{kept};
        std::forward<Fn>(fn)(r);
    }

private:
    std::vector<R> list_;
    // Empty, or one beside each record (prepareTexts): empty while nothing asked for a text, so
    // that the lists read at start-up take no more memory than their records.
    mutable std::vector<KeptText> kept_;
};

}  // namespace calvera
