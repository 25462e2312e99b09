#pragma once
// Every key the game keeps in the persistent store, with the default its readers pass.
// Keys are exact and case-sensitive; each key is always read with the type it is written with.
// A shop item's sold flag is not here: its key is the item's isSoldName scene setting (int, 1 = bought).
// The keys are fixed before their users exist: of the readers and writers named below, the tree has
// StickyBall, TotalSizeController, GameMode, GameModeButtonHandler, LevelSelector, CompleteLevel,
// Snake, HigherOrLowerScript, RandomOf3Script and InvestCoinsScript so far; the others are the
// coin, shop, settings and ad components still to be written.
#include <cstdint>
#include <string_view>

namespace glom::keys {

// int. Coin balance; may be negative for one frame. Read/written by Coin, ShopSceneButton,
// ShopControlScript, HigherOrLowerScript, RandomOf3Script, InvestCoinsScript, RewardedVideoAd.
inline constexpr std::string_view Coins = "Coins";
inline constexpr std::int32_t CoinsDefault = 0;

// int. Highest selectable level (1-based). Read by LevelSelector; written by CompleteLevel.
inline constexpr std::string_view LevelReached = "levelReached";
inline constexpr std::int32_t LevelReachedDefault = 1;

// int. 1 = normal, 2 = survival. Read by GameMode, GameModeButtonHandler; written by GameMode.
inline constexpr std::string_view GameMode = "GameMode";
inline constexpr std::int32_t GameModeDefault = 1;
inline constexpr std::int32_t GameModeNormal = 1;
inline constexpr std::int32_t GameModeSurvival = 2;

// float. Starting-mass bonus (+0.05 per purchase). Read by StickyBall, ShopSceneButton;
// written by ShopSceneButton.
inline constexpr std::string_view SizeLevel = "sizeLevel";
inline constexpr float SizeLevelDefault = 0;

// float. Starting-speed bonus (+0.05 per purchase). Read by StickyBall, ShopSceneButton;
// written by ShopSceneButton.
inline constexpr std::string_view SpeedLevel = "speedLevel";
inline constexpr float SpeedLevelDefault = 0;

// int. Starting-mass purchases made (sets the next price). ShopSceneButton.
inline constexpr std::string_view SizeBuy = "sizeBuy";
inline constexpr std::int32_t SizeBuyDefault = 0;

// int. Starting-speed purchases made (sets the next price). ShopSceneButton.
inline constexpr std::string_view SpeedBuy = "speedBuy";
inline constexpr std::int32_t SpeedBuyDefault = 0;

// float. Lifetime mass collected. Written by TotalSizeController; read by it and TotalMassMenu.
inline constexpr std::string_view TotalSizeGained = "TotalSizeGained";
inline constexpr float TotalSizeGainedDefault = 0;

// int. Ball material index 0-24. MaterialChanger.
inline constexpr std::string_view MaterialSelected = "MaterialSelected";
inline constexpr std::int32_t MaterialSelectedDefault = 0;

// int. Quality 0 low, 1 medium, 2 high. Written by Settings; read by Settings, SettingsButtons.
inline constexpr std::string_view Graphics = "Graphics";
inline constexpr std::int32_t GraphicsDefault = 0;

// int. Frame cap 0 → 30, 1 → 60, 2 → 300 fps. Written by Settings; read by Settings, SettingsButtons.
inline constexpr std::string_view FPSCap = "FPSCap";
inline constexpr std::int32_t FPSCapDefault = 0;

// int. 1 = frame counter shown. Written by SettingsButtons; read by it and FPSCounter every frame.
inline constexpr std::string_view FPSCounterToggle = "FPSCounterToggle";
inline constexpr std::int32_t FPSCounterToggleDefault = 1;

// int. Best snake score. Snake.
inline constexpr std::string_view SnakeHighscore = "SnakeHighscore";
inline constexpr std::int32_t SnakeHighscoreDefault = 0;

// string, no default (tested for presence first). Due time of coin investment 1/2/3 as the
// current culture's general date and long time text; absent while that investment is idle.
// InvestCoinsScript writes, reads and deletes them.
inline constexpr std::string_view Invest1Timer = "Invest1Timer";
inline constexpr std::string_view Invest2Timer = "Invest2Timer";
inline constexpr std::string_view Invest3Timer = "Invest3Timer";

}  // namespace glom::keys
