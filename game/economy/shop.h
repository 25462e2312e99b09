#pragma once
// The shop screens. `ShopSceneButton` sells the two permanent bonuses (starting mass and speed
// cap, +0.05 each, the price rising by 50 coins a purchase) without limit; `ShopControlScript`
// is one item of the material shop, whose purchase unlocks that material's button, and also
// holds the wipe of the whole store behind the reset control.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Button;
class Label;

class ShopSceneButton : public Component {
public:
    ShopSceneButton() { setHooks(kHookUpdate); }

    float sizeLevel = 0;   // working copy of "sizeLevel"
    float speedLevel = 0;  // working copy of "speedLevel"
    std::int32_t coins = 0;
    Ref<Button> sizeButton;  // the scene's buy buttons; nothing here reads them
    Ref<Button> speedButton;
    Ref<Label> sizeText;  // price lines
    Ref<Label> speedText;
    Ref<Label> currentSize;  // current bonus lines
    Ref<Label> currentSpeed;
    std::int32_t sizeCost = 0;
    std::int32_t speedCost = 0;
    // Purchases made. The mass count is read once when the screen starts and then only raised
    // by this screen's purchases; the speed count is read again at every purchase of either.
    std::int32_t sizeBuy = 0;
    std::int32_t speedBuy = 0;
    std::int32_t startingCost = 0;  // price unit, 10 from the screen's start
    Ref<Label> coinText;

    // Repairs a negative balance (the only reader besides `Coin` that does).
    void onStart() override;
    // The balance line, as stored, every frame.
    void onUpdate() override;

    // A purchase needs more coins than the price (a balance equal to it is not enough); a failed
    // one stores nothing and rewrites the lines unchanged.
    void BuySize();
    void BuySpeed();

private:
    void showBalance();
};

class ShopControlScript : public Component {
public:
    ShopControlScript() { setHooks(kHookUpdate); }

    // This item's own balance: read at the screen's start and changed only by its own Buy(), so
    // after another purchase its buy button can look affordable until Buy() decides by the
    // game-wide count.
    std::int32_t coins = 0;
    std::int32_t isSold = 0;  // mirror of the stored flag: 1 bought, 0 not
    std::int32_t cost = 0;
    Ref<Label> CostText;
    Ref<Button> materialButton;  // usable once the item is bought
    Ref<Button> buyButton;
    std::string isSoldName;  // the store key of the bought flag; one per item
    Ref<Label> Coins;

    void onStart() override;
    // Refreshes the buttons and the price line from the stored flag and flushes the store.
    void onUpdate() override;

    // Decides by the game-wide count `Coin.coins`; a balance equal to the price is enough.
    void Buy();
    void UpdateCoinText();
    // Deletes every key of the store (not flushed here: the next refresh's flush writes it).
    void resetPlayerStore();
};

}  // namespace glom
