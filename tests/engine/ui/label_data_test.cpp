// A label's drawn texture follows its text however the text was changed: by code, or as data
// from a scene or the console.
#include <gtest/gtest.h>

#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace glom {
namespace {

TEST(LabelData, SettingFieldsFromDataMarksTheLabelChanged) {
    World w;
    auto& label = w.create("Mass").addComponent<Label>();
    LiveContext ctx(w);
    struct Case {
        const char* field;
        Json value;
    };
    const Case cases[] = {
        {"text", "Mass: 1 /4"}, {"color", Json::array({1, 0, 0, 1})}, {"fontSize", 40}, {"alignment", "left"}, {"bold", true}};
    for (const Case& c : cases) {
        auto before = label.version();
        label.type()->field(c.field)->set(&label, c.value, ctx);
        EXPECT_GT(label.version(), before) << c.field;
    }
    EXPECT_EQ(label.text(), "Mass: 1 /4");
    auto before = label.version();
    label.setText("Mass: 1 /4");  // the same text again: nothing to rebuild
    EXPECT_EQ(label.version(), before);
}

}  // namespace
}  // namespace glom
