#pragma once
// Helpers of the sale completion (Operations::completeSale and Operations::nextNumber are declared
// in frame/operations.h): the order in which a sale takes packs from a product's batches, the
// usable batches, the blank prescription and the document number's form.

#include "records/catalogue_records.h"
#include "records/local_time.h"
#include "records/sale_records.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace calvera {

// Stock quantities closer than this (in packs) count as equal.
inline constexpr double kQtyTolerance = 1e-9;

// The positions of the batches ordered by expiry date, earliest first; a batch without an expiry
// counts as expiring on 1 January 9999. Batches with equal dates keep their order in the list.
std::vector<size_t> batchesByExpiry(const std::vector<Batch>& batches);

// The positions of the product's usable batches on day (qty above the tolerance, not expired on
// that day) in the order of batchesByExpiry.
std::vector<size_t> usableBatchesByExpiry(const Product& product, const LocalTime& day);

// True when the patient, the doctor and the number are all empty after trimming; the note is not
// looked at.
bool isBlank(const Prescription& rx);

// prefix, "-", and the value left-padded with "0" to six digits (seven or more digits are written
// whole): ("S", 42) gives S-000042.
QString documentNumber(const QString& prefix, int64_t value);

}  // namespace calvera
