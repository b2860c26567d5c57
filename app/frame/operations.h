#pragma once
// The business operations over the AppData: each checks everything first and raises AppError
// before it changes anything, then changes the records in memory. Operations never write files;
// the caller notifies and saves. Each subsystem implements its own operations in its own folder.

#include "records/app_data.h"
#include "records/local_time.h"
#include "records/values.h"

#include <QString>

#include <vector>

namespace calvera {

class Operations {
public:
    Operations(AppData& data, Clock clock);

    AppData& data() { return data_; }
    const AppData& data() const { return data_; }
    LocalTime now() const { return clock_(); }

    // ---- selling ----

    // ---- accounts ----

    // ---- catalogue ----

private:
    AppData& data_;
    Clock clock_;
};

}  // namespace calvera
