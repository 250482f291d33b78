// The upgrade tracks' price ladders: for each track level, what the next purchase costs, the level
// it leads to, the price text shown next ("200$", or "MAX" once the track is finished), and the
// effect step of that purchase where the track has one per row. The upgrade controller
// (upgrade_manager.h) sells along them.
#pragma once

#include <span>
#include <string_view>

namespace sb {

// The price text of a finished track.
inline constexpr std::string_view kMax = "MAX";
// A Power row whose step is this takes the controller's ActivatorPeriod at the time of purchase.
inline constexpr float kUseActivatorPeriod = -1.0f;

struct LadderRow {
  int level;
  int price;
  int newLevel;
  const char* next;
  float step;  // the track's effect step where the track has one per row
};

std::span<const LadderRow> LengthLadder();  // 7 rows, 20$ .. 5000$
std::span<const LadderRow> RollLadder();    // 10 rows, 20$ .. 450$ (the Size button's track)
std::span<const LadderRow> PowerLadder();   // 10 rows, 20$ .. 900$
std::span<const LadderRow> SpeedLadder();   // 6 rows, 20$ .. 1200$
std::span<const LadderRow> TankLadder();    // 29 rows: level L costs 20 (L + 1)
std::span<const LadderRow> Tank2Ladder();   // the second tank button's two rows

// The row a purchase at this track level takes with this much money, or null (the track is
// finished, or the money does not reach the price).
const LadderRow* RowFor(std::span<const LadderRow> rows, int level, int money);

// The price of a label: every non-digit removed, the rest read as an int. False when no digit is
// left or the number does not fit.
bool ParsePrice(std::string_view text, int* price);

}  // namespace sb
