/*
 * Sells permanent bonuses and ball materials for coins, with the store as the link between the
 * parts. The bonus screen works out a price from the number of purchases made, and a purchase
 * writes the new level, count and balance before one flush. A material item keeps a bought flag
 * under its own key; buying sets that flag, and the per-frame refresh turns it into button states
 * and labels. Items decide by the shared count in Coin, while the bonus screen reads the balance
 * from the store at each press.
 */
#include "game/economy/shop.h"

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/economy/coin.h"

namespace glom {

namespace {

constexpr std::int32_t kPriceStep = 50;  // what every purchase of a bonus adds to its price
constexpr float kBonusStep = 0.05f;

// Both price lines carry the mass wording: the speed line reads the same as the mass one.
std::string priceLine(std::int32_t cost) { return "Starting Size +1 Cost: " + formatInt(cost); }

}  // namespace

// --- the upgrade shop -----------------------------------------------------------------------

void ShopSceneButton::showBalance() { coinText->setText("Coins: " + formatInt(coins)); }

void ShopSceneButton::onStart() {
    Store& s = world().store();
    coins = s.getInt(keys::Coins, keys::CoinsDefault);
    // Repaired before anything is drawn, so the first balance line is not negative.
    if (coins < 0) {
        coins = 0;
        s.setInt(keys::Coins, 0);
        s.save();
    }
    startingCost = 10;
    sizeBuy = s.getInt(keys::SizeBuy, keys::SizeBuyDefault);
    speedBuy = s.getInt(keys::SpeedBuy, keys::SpeedBuyDefault);
    // 10 * 5 gives the same 50 per purchase as kPriceStep, which the buy methods use. The two must
    // stay equal, or the price shown at the start would differ from the one charged. A count of 3
    // gives 150.
    sizeCost = startingCost * 5 * sizeBuy;
    speedCost = startingCost * 5 * speedBuy;
    sizeLevel = s.getFloat(keys::SizeLevel, keys::SizeLevelDefault);
    speedLevel = s.getFloat(keys::SpeedLevel, keys::SpeedLevelDefault);

    sizeText->setText(priceLine(sizeCost));
    speedText->setText(priceLine(speedCost));
    currentSpeed->setText("Current Starting Speed: " + formatFloat(speedLevel));
    currentSize->setText("Current Starting Size: " + formatFloat(sizeLevel));
    showBalance();
}

void ShopSceneButton::onUpdate() {
    // The working copy is replaced every frame, so a change to it lasts only if it is also written
    // to the store, as the buy methods do.
    coins = world().store().getInt(keys::Coins, keys::CoinsDefault);
    showBalance();
}

// Buys one step of starting mass if the balance allows. With 200 coins and a count of 3 the price
// is 150: the balance drops to 50, the count becomes 4 and the line then shows 200 for the next
// step.
void ShopSceneButton::BuySize() {
    Store& s = world().store();
    coins = s.getInt(keys::Coins, keys::CoinsDefault);
    sizeLevel = s.getFloat(keys::SizeLevel, keys::SizeLevelDefault);
    // The press refreshes the speed count, not the mass count: the mass price stays the one of
    // the count held since the screen started.
    speedBuy = s.getInt(keys::SpeedBuy, keys::SpeedBuyDefault);
    sizeCost = sizeBuy * kPriceStep;
    if (coins > sizeCost) {
        coins -= sizeCost;
        sizeBuy += 1;
        sizeLevel += kBonusStep;
        s.setFloat(keys::SizeLevel, sizeLevel);
        s.setInt(keys::SizeBuy, sizeBuy);
        s.setInt(keys::Coins, coins);
        // One flush after the three writes, so the level, the count and the payment are saved
        // together.
        s.save();
        // Worked out again from the raised count, because the line below must show the price of
        // the next purchase.
        sizeCost = sizeBuy * kPriceStep;
    }
    sizeText->setText(priceLine(sizeCost));
    currentSize->setText("Current Starting Size: " + formatFloat(sizeLevel));
    showBalance();
}

// Follows the same steps as BuySize(), but its own count is read again at the press, so the price
// charged follows the stored count.
void ShopSceneButton::BuySpeed() {
    Store& s = world().store();
    coins = s.getInt(keys::Coins, keys::CoinsDefault);
    speedLevel = s.getFloat(keys::SpeedLevel, keys::SpeedLevelDefault);
    speedBuy = s.getInt(keys::SpeedBuy, keys::SpeedBuyDefault);
    speedCost = speedBuy * kPriceStep;
    if (coins > speedCost) {
        coins -= speedCost;
        speedBuy += 1;
        speedLevel += kBonusStep;
        s.setFloat(keys::SpeedLevel, speedLevel);
        s.setInt(keys::SpeedBuy, speedBuy);
        s.setInt(keys::Coins, coins);
        s.save();
        speedCost = speedBuy * kPriceStep;
    }
    speedText->setText(priceLine(speedCost));
    currentSpeed->setText("Current Starting Speed: " + formatFloat(speedLevel));
    showBalance();
}

// --- one item of the material shop ----------------------------------------------------------

void ShopControlScript::onStart() {
    // This wording lasts until the first refresh, which replaces it with "Bought" or the plain
    // price when the flag is 1 or 0.
    CostText->setText("Cost: " + formatInt(cost));
    Store& s = world().store();
    coins = s.getInt(keys::Coins, keys::CoinsDefault);
    // A key that has not been written reads as 0, which means not bought.
    isSold = s.getInt(isSoldName, 0);
}

void ShopControlScript::onUpdate() {
    Store& s = world().store();
    // Read again every frame because Buy() and resetPlayerStore() change only the store; this is
    // how their effect reaches the buttons.
    isSold = s.getInt(isSoldName, 0);
    // Both conditions must hold: an unsold item costing 100 can be pressed with 100 coins but not
    // with 99.
    buyButton->setInteractable(isSold == 0 && coins >= cost);
    // Any other stored value leaves the labels and the material button as they were.
    if (isSold == 1) {
        materialButton->setInteractable(true);
        CostText->setText("Bought");
    }
    if (isSold == 0) {
        materialButton->setInteractable(false);
        CostText->setText(formatInt(cost) + " coins");
    }
    s.save();
}

void ShopControlScript::Buy() {
    // The shared count is refreshed by a Coin component's late update, so a screen with these
    // items needs one for the decision to rest on the current balance.
    coins = Coin::coins;
    if (coins < cost) {
        CostText->setText("Not enough coins!");
    } else {
        coins -= cost;
        CostText->setText("Bought");
        Store& s = world().store();
        // Only the store receives the new balance; Coin picks it up from there at its next late
        // update.
        s.setInt(keys::Coins, coins);
        s.setInt(isSoldName, 1);
        s.save();
        log().info("Bought");
    }
    // Runs after a refusal too, so the label then shows the shared count that the decision was
    // based on.
    UpdateCoinText();
}

// Draws this item's own copy without reading the store, unlike the method of the same name in
// Coin.
void ShopControlScript::UpdateCoinText() {
    Coins->setText(formatInt(coins) + " coins");
    log().info("Coin text updated");
}

void ShopControlScript::resetPlayerStore() {
    coins = 0;
    buyButton->object().setActive(true);
    // The bought flags go with the other keys, so at their next refresh the items read 0 and lock
    // their material buttons again.
    world().store().deleteAll();
}

// The numeric fields are overwritten by onStart(), so values given to them in scene data do not
// last; the label references are used as given.
static const TypeRegistration<ShopSceneButton> shopSceneButtonReg("ShopSceneButton", [](auto& t) {
    t.field("sizeLevel", &ShopSceneButton::sizeLevel);
    t.field("speedLevel", &ShopSceneButton::speedLevel);
    t.field("coins", &ShopSceneButton::coins);
    t.field("sizeButton", &ShopSceneButton::sizeButton);
    t.field("speedButton", &ShopSceneButton::speedButton);
    t.field("sizeText", &ShopSceneButton::sizeText);
    t.field("speedText", &ShopSceneButton::speedText);
    t.field("currentSize", &ShopSceneButton::currentSize);
    t.field("currentSpeed", &ShopSceneButton::currentSpeed);
    t.field("sizeCost", &ShopSceneButton::sizeCost);
    t.field("speedCost", &ShopSceneButton::speedCost);
    t.field("sizeBuy", &ShopSceneButton::sizeBuy);
    t.field("speedBuy", &ShopSceneButton::speedBuy);
    t.field("startingCost", &ShopSceneButton::startingCost);
    t.field("coinText", &ShopSceneButton::coinText);
    t.op("BuySize", &ShopSceneButton::BuySize);
    t.op("BuySpeed", &ShopSceneButton::BuySpeed);
});

// cost and isSoldName are not assigned by the class's own code, so their values have to come in
// through these fields. coins and isSold are replaced at the start.
static const TypeRegistration<ShopControlScript> shopControlReg("ShopControlScript", [](auto& t) {
    t.field("coins", &ShopControlScript::coins);
    t.field("isSold", &ShopControlScript::isSold);
    t.field("cost", &ShopControlScript::cost);
    t.field("CostText", &ShopControlScript::CostText);
    t.field("materialButton", &ShopControlScript::materialButton);
    t.field("buyButton", &ShopControlScript::buyButton);
    t.field("isSoldName", &ShopControlScript::isSoldName);
    t.field("Coins", &ShopControlScript::Coins);
    t.op("Buy", &ShopControlScript::Buy);
    t.op("UpdateCoinText", &ShopControlScript::UpdateCoinText);
    t.op("resetPlayerStore", &ShopControlScript::resetPlayerStore);
});

}  // namespace glom
