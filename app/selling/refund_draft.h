#pragma once
// The refund dialog's state while it is open: what is left of each line, the quantities chosen
// (in the order they were chosen), how the money goes back and whether the goods go back to stock.
// The dialog only shows it and forwards the cashier's input.

#include "records/app_data.h"
#include "records/record_io.h"
#include "records/sale_records.h"
#include "selling/refunds.h"
#include "selling/sales_history.h"

#include <QString>

#include <vector>

namespace calvera {

// A line has something left when more than this is left of it (quantities have three decimals).
inline constexpr double kLeftTolerance = 0.0005;

class RefundDraft {
public:
    // What is left of each line of sale after the refunds in data; every line with something left
    // chosen whole, in line order; the method of the first payment (cash when there is none, or
    // when it is credit and the sale has no customer); restock on.
    RefundDraft(const AppData& data, const Sale& sale);

    const Sale& sale() const { return sale_; }
    const std::vector<double>& left() const { return left_; }
    bool hasLeft(int index) const;
    // True when some line has something left.
    bool anyLeft() const;

    const RefundChoice& chosen() const { return chosen_; }
    bool isChosen(int index) const { return chosen_.contains(index); }
    // Ticked: the line with its whole left goes to the end of the choice; unticked: it leaves it.
    void setTicked(int index, bool ticked);
    // A typed quantity: taken (keeping the line's place) when it reads as a number above 0 and not
    // above the left plus the tolerance; false, and nothing changed, otherwise.
    bool typeQty(int index, const QString& text);

    // The methods offered, in order: cash, card, mobile, credit (only for a sale with a
    // customer), other.
    std::vector<PayMethod> offeredMethods() const;
    PayMethod method() const { return method_; }
    void setMethod(PayMethod method) { method_ = method; }
    bool restock() const { return restock_; }
    void setRestock(bool restock) { restock_ = restock; }

    Money estimate() const { return refundEstimate(sale_, chosen_); }

private:
    Sale sale_;
    std::vector<double> left_;
    RefundChoice chosen_;
    PayMethod method_ = PayMethod::cash;
    bool restock_ = true;
};

}  // namespace calvera
