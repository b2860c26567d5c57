#pragma once
// Hash of a text -> positions, for the product index's exact lookup of SKUs and barcodes: open
// addressing with linear probing, each slot holding the whole hash, so one table of plain slots
// serves a catalogue of any size without a node per code. The caller checks each position it is
// given against the text itself.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calvera {

class CodeTable {
public:
    // Empty, with room for about `expected` positions before it grows.
    void clear(size_t expected);
    void insert(size_t hash, uint32_t pos);
    // Removes that one pairing of hash and position, when present.
    void remove(size_t hash, uint32_t pos);

    // Calls visit(position) for every position stored under hash, in no particular order.
    template <class Visit>
    void forEach(size_t hash, Visit visit) const {
        if (slots_.empty()) return;
        for (size_t i = hash & (slots_.size() - 1); slots_[i].state != kEmpty; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].state == kUsed && slots_[i].hash == hash) visit(slots_[i].pos);
    }

private:
    enum : uint32_t { kEmpty, kUsed, kRemoved };
    struct Slot {
        size_t hash = 0;
        uint32_t pos = 0;
        uint32_t state = kEmpty;
    };
    static size_t capacityFor(size_t count);
    void regrow();

    std::vector<Slot> slots_;
    size_t used_ = 0, live_ = 0;  // used_ counts removed slots too
};

}  // namespace calvera
