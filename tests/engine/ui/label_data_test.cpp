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

    // Texts expected later, from data or from code, tell the drawing side to lay them out again.
    auto expected = label.expectedVersion();
    label.type()->field("expectedTexts")->set(&label, Json::array({"Category: 2 /5", "Well done"}), ctx);
    EXPECT_GT(label.expectedVersion(), expected);
    expected = label.expectedVersion();
    label.expectText("Well done");  // already expected
    EXPECT_EQ(label.expectedVersion(), expected);
    label.expectText("Category: 3 /5");
    EXPECT_GT(label.expectedVersion(), expected);
    EXPECT_EQ(label.expectedTexts(), (std::vector<std::string>{"Category: 2 /5", "Well done", "Category: 3 /5"}));
    EXPECT_EQ(label.version(), before) << "what the label shows did not change";
}

}  // namespace
}  // namespace glom
