#include "game/minigames/invest_coins.h"

#include <string_view>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {

namespace {

struct Offer {
    std::int32_t cost;
    std::int32_t lowestBalance;  // an offer needs at least this many coins (more than its cost)
    long long minutes;
    std::int32_t gain;
    std::string_view key;
    const char* idleText;
};

constexpr Offer kOffers[3] = {
    {1, 2, 60, 5, keys::Invest1Timer, "Invest 1, Gain 5 (1HR)"},
    {5, 6, 360, 10, keys::Invest2Timer, "Invest 5, Gain 10 (6HR)"},
    {10, 11, 720, 25, keys::Invest3Timer, "Invest 10, Gain 25 (12HR)"},
};

constexpr const char* kCollectedAt = "Collected at ";

}  // namespace

std::optional<DateTime> readDueTime(std::string_view text) {
    const Culture& current = currentCulture();
    if (auto t = parseDateTime(text, current)) return t;
    for (const Culture& c : cultures()) {
        if (c.name == current.name) continue;
        if (auto t = parseDateTime(text, c)) return t;
    }
    return parseIso(text);
}

void InvestCoinsScript::onStart() { invokeRepeating("InvestCheck", 0, 1); }

Ref<Label>& InvestCoinsScript::label(int offer) { return offer == 0 ? Invest1Text : offer == 1 ? Invest2Text : Invest3Text; }

Ref<Button>& InvestCoinsScript::button(int offer) { return offer == 0 ? InvestA : offer == 1 ? InvestB : InvestC; }

void InvestCoinsScript::invest(int offer) {
    const Offer& o = kOffers[offer];
    Store& store = world().store();
    const std::int32_t balance = store.getInt(keys::Coins, keys::CoinsDefault);
    coins = balance;
    if (balance < o.lowestBalance) return;
    // One investment per offer: a second payment would overwrite the first one's due time and
    // lose what was paid for it (a press can reach a button before the first check greys it).
    if (store.has(o.key)) return;
    coins = balance - o.cost;
    store.setInt(keys::Coins, coins);
    const DateTime due = addSeconds(clock().now(), o.minutes * 60);
    store.setString(o.key, formatDateTime(due));
    // Left unsaved: the next save of the store writes the payment and the due time together.
    button(offer)->setInteractable(false);
    label(offer)->setText(kCollectedAt + store.getString(o.key));
}

void InvestCoinsScript::InvestCheck() {
    // Each offer in its own guard: a failure in one is logged and the others are still checked.
    for (int offer = 0; offer < 3; ++offer) world().guard(*this, "InvestCheck", [&] { check(offer); });
}

void InvestCoinsScript::check(int offer) {
    const Offer& o = kOffers[offer];
    Store& store = world().store();
    if (!store.has(o.key)) return;
    const std::string stored = store.getString(o.key);
    const std::optional<DateTime> due = readDueTime(stored);
    if (!due) log().infof("{}: cannot read the due time '{}'; paid out as matured", o.key, stored);

    if (!due || *due < clock().now()) {
        button(offer)->setInteractable(true);
        store.setInt(keys::Coins, store.getInt(keys::Coins, keys::CoinsDefault) + o.gain);
        // The key goes in the same save as the gain: a game killed in between would otherwise
        // find the key again at its next start and pay a second time.
        store.deleteKey(o.key);
        store.save();
        label(offer)->setText(o.idleText);
        return;
    }
    label(offer)->setText(kCollectedAt + stored);
    button(offer)->setInteractable(false);
}

static const TypeRegistration<InvestCoinsScript> investReg("InvestCoinsScript", [](auto& t) {
    t.field("coins", &InvestCoinsScript::coins);
    t.field("Invest1Text", &InvestCoinsScript::Invest1Text);
    t.field("Invest2Text", &InvestCoinsScript::Invest2Text);
    t.field("Invest3Text", &InvestCoinsScript::Invest3Text);
    t.field("InvestA", &InvestCoinsScript::InvestA);
    t.field("InvestB", &InvestCoinsScript::InvestB);
    t.field("InvestC", &InvestCoinsScript::InvestC);
    t.field("EarnCoinsMenu", &InvestCoinsScript::EarnCoinsMenu);
    t.field("diff1", &InvestCoinsScript::diff1);
    t.field("diff2", &InvestCoinsScript::diff2);
    t.field("diff3", &InvestCoinsScript::diff3);
    t.op("InvestCheck", &InvestCoinsScript::InvestCheck);
    t.op("Invest1", &InvestCoinsScript::Invest1);
    t.op("Invest2", &InvestCoinsScript::Invest2);
    t.op("Invest3", &InvestCoinsScript::Invest3);
});

}  // namespace glom
