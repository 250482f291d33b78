#include "flow/money.h"

#include "flow/progress_keys.h"
#include "platform/core/game_object.h"
#include "platform/prefs/prefs_store.h"
#include "platform/ui/ui.h"

namespace sb {
namespace {
// The label found last; it resolves to null once its scene is unloaded.
Ref<Text> g_label;

// Money stays inside the range the store takes back for it (+-kMoneyLimit): a sum past it would be
// written, then read back as 0 at the next read, which would lose everything the player had.
int KeepInRange(long long amount) {
  if (amount > keys::kMoneyLimit) return keys::kMoneyLimit;
  if (amount < -keys::kMoneyLimit) return -keys::kMoneyLimit;
  return static_cast<int>(amount);
}

// The label rewritten from the stored amount (the store may refuse what it was given: a value
// outside the range it takes reads as 0, and the label shows what a read gives).
Text* ShowStoredAmount() {
  Text* label = Money::Label();
  if (label) label->SetText(MoneyLabel(Money::Amount()));
  return label;
}
}  // namespace

int Money::Amount() { return PlayerPrefs::GetInt(keys::TotalMoney); }

Text* Money::Label() {
  if (g_label.IsAlive()) return g_label.Get();
  g_label = nullptr;
  GameObject* o = GameObject::FindWithTag("MoneyText");
  if (!o) return nullptr;
  Text* text = o->GetComponent<Text>();
  if (!text) text = o->GetComponentInChildren<Text>(true);
  g_label = text;
  return text;
}

int Money::Add(int amount) {
  PlayerPrefs::SetInt(keys::TotalMoney, KeepInRange(static_cast<long long>(Amount()) + amount));
  ShowStoredAmount();
  return Amount();
}

int Money::Spend(int price) {
  PlayerPrefs::SetInt(keys::TotalMoney, KeepInRange(static_cast<long long>(Amount()) - price));
  ShowStoredAmount();
  return Amount();
}

void Money::Set(int amount) {
  PlayerPrefs::SetInt(keys::TotalMoney, amount);
  ShowStoredAmount();
}

void Money::ClearForNextLevel() { PlayerPrefs::SetInt(keys::TotalMoney, 0); }

bool Money::ShowStored() { return ShowStoredAmount() != nullptr; }

}  // namespace sb
