#pragma once
// Timed coin investments: pay now, get more back once the stored due time has passed, even
// across restarts of the game. The due time is stored as the device culture's general date and
// long time text, exactly the text the running offer shows after "Collected at ".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/text.h"

namespace glom {

class Button;
class Label;

// Reads a stored due time. Stored files may come from another culture (the device's setting
// changed) or be damaged, so the text is tried, in this order, under the current culture, the
// invariant culture, every other known culture in the order of cultures() (en-US, en-GB, de-DE,
// fr-FR, ja-JP), and last as "yyyy-MM-ddTHH:mm:ss". nullopt when none of them reads it.
std::optional<DateTime> readDueTime(std::string_view text);

class InvestCoinsScript : public Component {
public:
    InvestCoinsScript() { setHooks(kHookNone); }

    std::int32_t coins = 0;
    Ref<Label> Invest1Text;
    Ref<Label> Invest2Text;
    Ref<Label> Invest3Text;
    Ref<Button> InvestA;
    Ref<Button> InvestB;
    Ref<Button> InvestC;
    Ref<SceneObject> EarnCoinsMenu;
    // Time spans in seconds, one per offer.
    double diff1 = 0;
    double diff2 = 0;
    double diff3 = 0;

    void onStart() override;

    // Pays every matured investment and refreshes the three offers, each on its own: a due
    // time that cannot be read in any known form counts as matured (paid once, key deleted,
    // logged), so it never blocks its offer or the others.
    void InvestCheck();
    void Invest1() { invest(0); }
    void Invest2() { invest(1); }
    void Invest3() { invest(2); }

private:
    void invest(int offer);
    void check(int offer);
    Ref<Label>& label(int offer);
    Ref<Button>& button(int offer);
};

}  // namespace glom
