/*
 * Holds the upgrade prices as fixed rows and finds the one a purchase may take. RowFor matches
 * level and money; the row's newLevel is the level for the next lookup and its next is the label
 * to show. ParsePrice turns such a label back into a number. The spans refer to static storage, so
 * they stay valid after the call.
 */
#include "economy/price_ladders.h"

#include <array>
#include <charconv>
#include <string>

namespace sb {
namespace {

// Each label repeats the price of the row below it: row 0 shows "200$" and row 1 costs 200. Change
// both together.
constexpr LadderRow kLength[] = {
    {0, 20, 1, "200$", 0},    {1, 200, 2, "500$", 0},   {2, 500, 3, "1000$", 0}, {3, 1000, 4, "1500$", 0},
    {4, 1500, 5, "3000$", 0}, {5, 3000, 6, "5000$", 0}, {6, 5000, 7, "MAX", 0},
};
constexpr LadderRow kRoll[] = {
    {0, 20, 1, "50$", 0},   {1, 50, 2, "100$", 0},  {2, 100, 3, "150$", 0}, {3, 150, 4, "200$", 0},
    {4, 200, 5, "250$", 0}, {5, 250, 6, "300$", 0}, {6, 300, 7, "350$", 0}, {7, 350, 8, "400$", 0},
    {8, 400, 9, "450$", 0}, {9, 450, 10, "MAX", 0},
};
constexpr LadderRow kPower[] = {
    {0, 20, 1, "100$", 0.4f},
    {1, 100, 2, "200$", 0.3f},
    {2, 200, 3, "300$", 0.6f},
    {3, 300, 4, "400$", kUseActivatorPeriod},
    {4, 400, 5, "500$", kUseActivatorPeriod},
    {5, 500, 6, "600$", kUseActivatorPeriod},
    {6, 600, 7, "700$", kUseActivatorPeriod},
    {7, 700, 8, "800$", kUseActivatorPeriod},
    {8, 800, 9, "900$", kUseActivatorPeriod},
    {9, 900, 10, "MAX", kUseActivatorPeriod},
};
constexpr LadderRow kSpeed[] = {
    {0, 20, 1, "100$", 0},  {1, 100, 2, "300$", 0},  {2, 300, 3, "600$", 0},
    {3, 600, 4, "900$", 0}, {4, 900, 5, "1200$", 0}, {5, 1200, 6, "MAX", 0},
};
constexpr LadderRow kTank2[] = {
    {0, 20, 1, "50$", 0.025f},
    {27, 1350, 28, "MAX", 0.025f},
};

// The 29-row Tank ladder: level L costs 20 (L + 1); the last row adds twice the usual step.
struct TankRows {
  // Owns the characters that rows[].next points to, so a copied TankRows would still point into
  // the original.
  std::array<std::string, 29> texts;
  std::array<LadderRow, 29> rows;
  TankRows() {
    for (int L = 0; L < 29; ++L) {
      // The label is the next level's price, hence L + 2: level 0 costs 20 and shows "40$", level
      // 27 costs 560 and shows "580$".
      texts[L] = L < 28 ? std::to_string(20 * (L + 2)) + "$" : std::string(kMax);
      rows[L] = {L, 20 * (L + 1), L + 1, nullptr, L < 28 ? 0.025f : 0.05f};
    }
    for (int L = 0; L < 29; ++L) rows[L].next = texts[L].c_str();
  }
};

}  // namespace

bool ParsePrice(std::string_view text, int* price) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  // "MAX" ends here, so a finished track's label yields no price.
  if (digits.empty()) return false;
  // A number too large for int leaves *price unchanged.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *price);
  return ec == std::errc() && end == digits.data() + digits.size();
}

std::span<const LadderRow> LengthLadder() { return kLength; }
std::span<const LadderRow> RollLadder() { return kRoll; }
std::span<const LadderRow> PowerLadder() { return kPower; }
std::span<const LadderRow> SpeedLadder() { return kSpeed; }
std::span<const LadderRow> TankLadder() {
  static const TankRows ladder;
  return ladder.rows;
}
std::span<const LadderRow> Tank2Ladder() { return kTank2; }

// On the Length ladder, level 2 with 499 gives null; with 500 it gives the row leading to level 3.
const LadderRow* RowFor(std::span<const LadderRow> rows, int level, int money) {
  for (const LadderRow& r : rows)
    if (r.level == level && money >= r.price) return &r;
  return nullptr;
}

}  // namespace sb
