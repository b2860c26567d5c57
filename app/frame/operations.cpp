/*
 * Binds Operations to the caller's AppData, which must outlive it.
 */
#include "frame/operations.h"

namespace calvera {

Operations::Operations(AppData& data, Clock clock) : data_(data), clock_(std::move(clock)) {}

}  // namespace calvera
