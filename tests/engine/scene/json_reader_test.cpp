// Large scene texts are read in pieces on several threads; what comes out must be exactly what
// one whole parse gives, and a broken text must fail exactly as one whole parse fails.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/random.h"
#include "engine/scene/json_reader.h"

namespace glom {
namespace {

using Json = nlohmann::json;

int g_indent = -1;

// A level-shaped document well over the size at which reading splits, with the awkward parts a
// splitter could trip on: brackets, braces, commas and escaped quotes inside strings and keys,
// empty containers, nesting several levels deep, numbers of every form.
std::string bigLevel() {
    Random rng(7);
    Json groups = Json::array();
    for (int g = 0; g < 5; ++g) {
        Json children = Json::array();
        for (int i = 0; i < 3000; ++i) {
            Json o = {{"name", "Thing \"" + std::to_string(i) + "\" [a,b] {c}"},
                      {"position", {rng.range(-100.0f, 100.0f), 0.5, -1e-3}},
                      {"components", Json::array({{{"type", "BoxCollider"}}, {{"type", "MeshRenderer"}, {"material", "c_1"}}})},
                      {"k\\ey,\"odd\"", Json::object()},
                      {"empty", Json::array()},
                      {"flags", {true, false, nullptr, 12345678901LL, -0.0}}};
            children.push_back(o);
        }
        groups.push_back({{"name", "Category" + std::to_string(g + 1)}, {"children", children}});
    }
    Json doc = {{"name", "Big"},
                {"objects", Json::array({{{"name", "Level"}, {"children", groups}}})},
                {"materials", {{"c_1", {{"color", {1, 0, 0, 1}}}}}}};
    return doc.dump(g_indent);
}

TEST(JsonReader, ReadsLargeTextsExactlyAsOneWholeParse) {
    for (int indent : {-1, 2}) {
        g_indent = indent;
        std::string text = bigLevel();
        ASSERT_GT(text.size(), 2u * 1024 * 1024);
        EXPECT_EQ(readJson(text), Json::parse(text)) << "indent " << indent;
    }
    const char* small = R"({"objects": [{"name": "A"}]})";
    EXPECT_EQ(readJson(small), Json::parse(small));
}

TEST(JsonReader, BrokenLargeTextsFailAsOneWholeParseFails) {
    g_indent = -1;
    std::string text = bigLevel();
    const std::size_t cut = text.size() * 2 / 3;
    std::string variants[] = {
        text.substr(0, cut),                           // truncated
        text.substr(0, cut) + "}" + text.substr(cut),  // a stray brace in the middle
        text + ",",                                    // trailing garbage
        text.substr(0, cut) + "\"unclosed" + text.substr(cut + 1),
    };
    for (const std::string& broken : variants) {
        std::string expected;
        try {
            Json ignored = Json::parse(broken);
        } catch (const Json::parse_error& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        try {
            Json ignored = readJson(broken);
            ADD_FAILURE() << "a broken text was read";
        } catch (const Json::parse_error& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

// The depth limit holds for large texts as for small ones, wherever the deep part sits: inside
// one small value of a large array, or as large containers inside each other, broken or not.
TEST(JsonReader, LargeTextsDeeperThanTheLimitAreRefusedAndTheLimitItselfIsRead) {
    const std::string filler = "[" + std::string(1100 * 1024, ' ') + "1]";
    auto nested = [](int n, const std::string& core) { return std::string(n, '[') + core + std::string(n, ']'); };
    auto bigArrayWith = [&](const std::string& deep) { return "[" + filler + "," + deep + "," + filler + "]"; };
    struct Case {
        const char* what;
        std::string text;
        bool tooDeep;
    };
    const Case cases[] = {
        {"a small deep value in a large array", bigArrayWith(nested(kMaxJsonDepth, "0")), true},
        {"a small value just at the limit", bigArrayWith(nested(kMaxJsonDepth - 1, "0")), false},
        {"large containers nested past the limit", nested(kMaxJsonDepth + 5, filler), true},
        {"large containers nested just to the limit", nested(kMaxJsonDepth - 1, filler), false},
        {"a deep value in a broken large text", bigArrayWith(nested(kMaxJsonDepth + 1, "0")) + ",", true},
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.text.size(), 1024u * 1024) << c.what;
        EXPECT_EQ(jsonDepth(c.text) > kMaxJsonDepth, c.tooDeep) << c.what;
        if (c.tooDeep) {
            EXPECT_THROW(readJson(c.text), JsonTooDeep) << c.what;
        } else {
            EXPECT_EQ(readJson(c.text), Json::parse(c.text)) << c.what;
        }
    }
}

}  // namespace
}  // namespace glom
