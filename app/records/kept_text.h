#pragma once
// A record's change mark and the compact JSON text kept with it, so that a document of thousands
// of records is written by joining the texts of the records that did not change with the new texts
// of those that did (storage/store_encode.h), instead of encoding every record again.
//
// The records of the catalogue and the accounts carry one (Product, Customer, Supplier: the member
// `kept`); the records of the period lists (stock moves, ledger entries) have theirs beside them in
// their RecordList, made the first time a text is asked for, so that the lists the start-up reads
// in bulk keep the size they had. The text is made from the record the first time it is asked for
// at the present mark and counts until the mark moves. The mark moves with every change: the
// stored records are reached through containers that give only const access (ProductCatalogue,
// RecordMap, RecordList) and whose one way to change a record in place, change(), moves the mark;
// a record replaced whole, or copied, is a record of its own and starts without a text. So no code
// can change a stored record and leave its old text in use.
//
// Not part of the record's value: two records that differ only here are equal.
//
// Threads: a text is made although the record is const. The store asks for a record's text from
// one thread at a time (its own, or one task of its chunked encoding, which the caller joins);
// other threads may read the record's fields meanwhile, which are never written here.

#include "records/json_writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace calvera {

class KeptText {
public:
    KeptText() noexcept = default;
    // A copy is a record of its own: it starts without a text (and does not read the original's,
    // so a copy may be taken while another thread asks the original for its text).
    KeptText(const KeptText&) noexcept {}
    KeptText& operator=(const KeptText&) noexcept {
        moveMark();
        return *this;
    }
    // A moved record keeps its mark and its text; the record moved from starts again.
    KeptText(KeptText&& o) noexcept : text_(std::move(o.text_)), mark_(o.mark_), kept_(o.kept_) { o.reset(); }
    KeptText& operator=(KeptText&& o) noexcept {
        if (this != &o) {
            // A change of this record: past every mark it had, with the text of what it now holds.
            mark_ = (o.mark_ > mark_ ? o.mark_ : mark_) + 1;
            kept_ = o.kept_;
            text_ = std::move(o.text_);
            o.reset();
        }
        return *this;
    }
    ~KeptText() = default;

    // The record's change mark: it moves with every change of the record made through its
    // container (and with every assignment of a whole record).
    uint32_t mark() const noexcept { return mark_; }
    // Moves the mark: the text kept so far no longer counts. Its memory is kept for the next.
    void moveMark() noexcept {
        ++mark_;
        kept_ = false;
    }

    // Whether a text made at the present mark is kept.
    bool kept() const noexcept { return kept_; }

    friend bool operator==(const KeptText&, const KeptText&) noexcept { return true; }

private:
    template <class R>
    friend const std::string& keptText(const R& record);
    template <class R>
    friend class RecordList;

    // The compact JSON of record (the record this belongs to), made now unless it is kept at the
    // present mark. Throws what record.writeJson throws (a value JSON cannot hold); nothing is kept
    // then.
    template <class R>
    const std::string& text(const R& record) const {
        if (!kept_) {
            if (!text_) text_ = std::make_unique<std::string>();
            text_->clear();
            JsonWriter w(*text_);
            record.writeJson(w);
            kept_ = true;
        }
        return *text_;
    }

    void reset() noexcept {
        ++mark_;
        kept_ = false;
        text_.reset();
    }

    // Held apart, so that a record that never keeps a text (one being filled in, a copy) grows by
    // 16 bytes only.
    mutable std::unique_ptr<std::string> text_;
    uint32_t mark_ = 0;
    mutable bool kept_ = false;
};

// The record's compact JSON, kept with it: made now unless it is kept at the record's present
// mark. Only for records reached as const, through their containers (or read by the store and not
// yet handed over): a record that code may change directly (a local value being filled in, a copy
// being edited) must not keep a text, since it would carry it into its container when moved there.
// Hence the overload for records reached as changeable is deleted.
template <class R>
const std::string& keptText(const R& record) {
    return record.kept.text(record);
}
template <class R>
const std::string& keptText(R& record) = delete;

}  // namespace calvera
