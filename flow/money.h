// Money: the one owner of the player's money, the stored "TotalMoney", and of the one label that
// shows it (the Text on the object tagged "MoneyText", named "Money" in the gameplay scene).
//
// Every writer of money goes through here, at the moment of its event: a fragment's payout and a
// level-bar tick add, a buy-zone and an upgrade spend, the cheat button sets. Each operation writes
// the store first and then rewrites the label from the stored amount ("135$"), so the label never
// shows money the store does not hold. Sums saturate at the int limits (the store's range
// check refuses what is beyond +-10^9 the next time the game starts).
//
// The label is looked up in the live scene the first time it is needed after the last one went
// (every scene load builds a new one), so its writers need not hold it. A scene without one
// (fixture shells) keeps only the store.
#pragma once

namespace sb {

class Text;

class Money {
 public:
  // The stored amount.
  static int Amount();
  // The label of the live scene, or null when it has none.
  static Text* Label();

  // Stored money plus `amount` (kept within +-10^9), then the label; returns the stored amount.
  static int Add(int amount);
  // Stored money minus `price` (kept within +-10^9), then the label; returns the stored amount.
  static int Spend(int price);
  // Stores `amount`, then the label.
  static void Set(int amount);
  // Stores 0 and leaves the label as it is: the next-level step, whose scene is replaced at the
  // end of the frame (its last frame still shows the money the level ended with).
  static void ClearForNextLevel();
  // Rewrites the label from the stored amount; false when the scene has no label.
  static bool ShowStored();
};

}  // namespace sb
