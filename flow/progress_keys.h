// The keys of the preferences store: everything the game keeps between scenes and between runs.
// There are exactly these 24; nothing else persists. Every reader uses the one-argument getters,
// so a missing key and a zero (0, 0.0f, "") are the same state. Keys are removed only by clearing
// the whole store (next level, reset all).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sb::keys {

// Levels 1..10 are stored as the indices 0..9; after the tenth the game starts over.
inline constexpr int kLevelCount = 10;
// Money the store gives the game: beyond it, a payout or a price could overflow an int.
inline constexpr int kMoneyLimit = 1000000000;

// Level flow, money, skins and settings.
inline constexpr std::string_view CurrentLevel = "CurrentLevel";          // int, zero-based level index
inline constexpr std::string_view TotalMoney = "TotalMoney";              // int, may go below 0
inline constexpr std::string_view Vibration = "Vibration";                // int, 0 haptics on, 1 off
inline constexpr std::string_view SavedSkin = "SavedSkin";                // int, 1-based skin, 0 none
inline constexpr std::string_view UnlockedLevelControl = "UnlockedLevelControl";  // int, 1 once shown
inline constexpr std::string_view FirstValueOnceControl = "FirstValueOnceControl";  // int, 2 after defaults

// Upgrade tracks: a level (int), a stored price text (string) and a value (float) each.
inline constexpr std::string_view LengthLevel = "LengthLevel";
inline constexpr std::string_view LengthText = "LengthText";
inline constexpr std::string_view LengthValue = "LengthValue";
inline constexpr std::string_view RollLevel = "RollLevel";
inline constexpr std::string_view AngleText = "AngleText";
inline constexpr std::string_view RollScaleValuePrefs = "RollScaleValuePrefs";
inline constexpr std::string_view ActivatorLevel = "ActivatorLevel";
inline constexpr std::string_view ActivatorText = "ActivatorText";
inline constexpr std::string_view ActivatorXZValue = "ActivatorXZValue";
inline constexpr std::string_view PainterScaleYValuePrefs = "PainterScaleYValuePrefs";
inline constexpr std::string_view SpeedLevel = "SpeedLevel";
inline constexpr std::string_view SpeedText = "SpeedText";
inline constexpr std::string_view SpeedValue = "SpeedValue";
inline constexpr std::string_view SizeText = "SizeText";
inline constexpr std::string_view SizeValue = "SizeValue";
inline constexpr std::string_view TankLevel = "TankLevel";
inline constexpr std::string_view TankText = "TankText";
inline constexpr std::string_view TankValue = "TankValue";

enum class KeyType { Int, Float, String };

struct KeyInfo {
  std::string_view name;
  KeyType type;
};

// Every key with its stored type, in the order above.
inline constexpr std::array<KeyInfo, 24> kAll = {{
    {CurrentLevel, KeyType::Int},
    {TotalMoney, KeyType::Int},
    {Vibration, KeyType::Int},
    {SavedSkin, KeyType::Int},
    {UnlockedLevelControl, KeyType::Int},
    {FirstValueOnceControl, KeyType::Int},
    {LengthLevel, KeyType::Int},
    {LengthText, KeyType::String},
    {LengthValue, KeyType::Float},
    {RollLevel, KeyType::Int},
    {AngleText, KeyType::String},
    {RollScaleValuePrefs, KeyType::Float},
    {ActivatorLevel, KeyType::Int},
    {ActivatorText, KeyType::String},
    {ActivatorXZValue, KeyType::Float},
    {PainterScaleYValuePrefs, KeyType::Float},
    {SpeedLevel, KeyType::Int},
    {SpeedText, KeyType::String},
    {SpeedValue, KeyType::Float},
    {SizeText, KeyType::String},
    {SizeValue, KeyType::Float},
    {TankLevel, KeyType::Int},
    {TankText, KeyType::String},
    {TankValue, KeyType::Float},
}};

}  // namespace sb::keys

namespace sb {

// The money label: the value in plain decimal (a leading minus when negative) followed by "$".
inline std::string MoneyLabel(int money) { return std::to_string(money) + "$"; }

// The level caption for a one-based level number: "LEVEL 3".
inline std::string LevelCaption(int oneBasedLevel) { return "LEVEL " + std::to_string(oneBasedLevel); }

}  // namespace sb
