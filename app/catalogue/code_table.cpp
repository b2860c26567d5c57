/*
 * Keeps the probe chains whole as positions come and go: removal only marks a slot, and insert
 * rebuilds the table before used and removed slots together pass three quarters of it, so a probe
 * always meets an empty slot and ends.
 */
#include "catalogue/code_table.h"

#include <utility>

namespace calvera {

void CodeTable::clear(size_t expected) {
    slots_.assign(capacityFor(expected), Slot{});
    used_ = live_ = 0;
}

void CodeTable::insert(size_t hash, uint32_t pos) {
    if ((used_ + 1) * 4 > slots_.size() * 3) regrow();
    size_t i = hash & (slots_.size() - 1);
    while (slots_[i].state != kEmpty) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{hash, pos, kUsed};
    ++used_;
    ++live_;
}

void CodeTable::remove(size_t hash, uint32_t pos) {
    if (slots_.empty()) return;
    for (size_t i = hash & (slots_.size() - 1); slots_[i].state != kEmpty; i = (i + 1) & (slots_.size() - 1)) {
        Slot& s = slots_[i];
        if (s.state == kUsed && s.hash == hash && s.pos == pos) {
            // Marked, not emptied: an empty slot here would end later probes early and hide
            // entries stored further along.
            s.state = kRemoved;
            --live_;
            return;
        }
    }
}

size_t CodeTable::capacityFor(size_t count) {
    // Doubling from 16 keeps the size a power of two, which the hash & (size - 1) masks need. For
    // a count of 10, 16 slots fall short (48 < 88) and 32 are enough (96 >= 88).
    size_t c = 16;
    while (c * 3 < (count + 1) * 4 * 2) c *= 2;  // at most three eighths full
    return c;
}

// Room for more; removed slots are dropped on the way.
void CodeTable::regrow() {
    std::vector<Slot> old = std::move(slots_);
    clear(live_ + 1);
    for (const Slot& s : old)
        if (s.state == kUsed) insert(s.hash, s.pos);
}

}  // namespace calvera
