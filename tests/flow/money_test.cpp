// The one owner of the money: every operation writes the store, then the label from what the
// store holds; the label is found again once the one it knew is gone.
#include "flow/money.h"

#include <climits>

#include "tests/flow/flow_fixture.h"

namespace sb::test {
namespace {

struct MoneyCase {
  const char* name;
  int start;
  char op;     // '+' Add, '-' Spend, '=' Set
  int amount;
  int stored;  // what the store then holds
  bool limited = false;  // the game's range for stored money (+-10^9) is in force
};

// Test listings and failure messages name the case.
void PrintTo(const MoneyCase& c, std::ostream* os) { *os << c.name; }

class MoneyOps : public FlowTest, public ::testing::WithParamInterface<MoneyCase> {};

TEST_P(MoneyOps, WriteTheStoreThenTheLabelFromIt) {
  const MoneyCase& c = GetParam();
  if (c.limited) PrefsStore::LimitInt(keys::TotalMoney, -keys::kMoneyLimit, keys::kMoneyLimit);
  GameObject* label = Make("Money");
  label->tag = "MoneyText";
  Text* text = label->AddComponent<Text>();
  PlayerPrefs::SetInt(keys::TotalMoney, c.start);
  int returned = 0;
  switch (c.op) {
    case '+': returned = Money::Add(c.amount); break;
    case '-': returned = Money::Spend(c.amount); break;
    default: Money::Set(c.amount); returned = c.stored;
  }
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), c.stored);
  EXPECT_EQ(returned, c.stored);
  EXPECT_EQ(text->text, std::to_string(c.stored) + "$");
  EXPECT_EQ(Money::Label(), text);
  PrefsStore::ClearLimits();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoneyOps,
    ::testing::Values(MoneyCase{"BarTick", 120, '+', 15, 135}, MoneyCase{"PayoutAtTheTop", keys::kMoneyLimit - 1, '+', 5, keys::kMoneyLimit},
                      MoneyCase{"SpendBelowZero", 20, '-', 50, -30},
                      MoneyCase{"SpendAtTheBottom", -keys::kMoneyLimit + 10, '-', 20, -keys::kMoneyLimit},
                      MoneyCase{"PayoutFromAnOverflowingStore", INT_MAX, '+', 1, keys::kMoneyLimit},
                      MoneyCase{"Cheat", 7, '=', 20000, 20000},
                      // With the game's range in force a payout at its top keeps the money
                      // (a sum past it would read back as 0).
                      MoneyCase{"AtTheRangeWithItsLimit", keys::kMoneyLimit, '+', 1, keys::kMoneyLimit, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowTest, MoneyFindsTheNewLabelOnceTheOldOneIsGoneAndKeepsTheStoreWithoutOne) {
  PlayerPrefs::SetInt(keys::TotalMoney, 10);
  EXPECT_EQ(Money::Label(), nullptr);
  EXPECT_FALSE(Money::ShowStored());
  EXPECT_EQ(Money::Add(5), 15);  // no label: the store still counts

  GameObject* first = Make("Money");
  first->tag = "MoneyText";
  Text* firstText = first->AddComponent<Text>();
  EXPECT_TRUE(Money::ShowStored());
  EXPECT_EQ(firstText->text, "15$");

  Destroy(first);
  engine.RunFrame();  // freed at the end of the frame, as a scene load frees the old scene
  GameObject* second = Make("Money");
  second->tag = "MoneyText";
  GameObject* child = Make("Digits", second);
  Text* secondText = child->AddComponent<Text>();  // a label whose text sits on a child
  EXPECT_EQ(Money::Spend(3), 12);
  EXPECT_EQ(secondText->text, "12$");

  // The next-level step stores 0 and leaves the label of the scene being replaced alone.
  Money::ClearForNextLevel();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 0);
  EXPECT_EQ(secondText->text, "12$");
}

}  // namespace
}  // namespace sb::test
