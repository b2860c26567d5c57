#pragma once
// The shop that the till of the sale crash test sells from: every product starts with the same
// stock, so a fresh load tells from the stock moves alone what each product's stock must be.

namespace calvera::sale_crash {

inline constexpr int kProducts = 2000;
inline constexpr double kStartStock = 1000000;

}  // namespace calvera::sale_crash
