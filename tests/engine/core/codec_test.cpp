// Field values of every integer and floating-point width: the edges of each range are read
// exactly, one past them is refused with the range, before anything is narrowed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/schema_json.h"

namespace glom {
namespace {

// A table of JSON texts is run through the codec of each numeric type and compared with one
// expected string per row. A row's reader parses the text, decodes it into a typed value and
// encodes that value again, so a success proves both directions at once. A refusal comes back as a
// string too, which lets good and bad input share the table. The context here resolves no objects
// and has no world, as plain numbers need neither.
class NoObjects : public ValueContext {
public:
    SceneObject* findObject(std::string_view) override { return nullptr; }
    void defer(std::function<void()> resolve) override { resolve(); }
    World* world() override { return nullptr; }
};

// Reads `text` as a T; the value read back as JSON text, or the error as "error: <path>: <what>".
template <typename T>
std::string readAs(const std::string& text) {
    NoObjects ctx;
    // Refusals carry this path, so the expected error strings begin with "error: $.v: ".
    ctx.jsonPath = "$.v";
    T v{};
    try {
        // Only a SchemaError becomes text; an exception of an unrelated type would escape and fail
        // the test.
        Codec<T>::fromJson(v, Json::parse(text), ctx);
    } catch (const SchemaError& e) {
        return "error: " + e.path() + ": " + e.what();
    }
    return Codec<T>::toJson(v).dump();
}

struct Case {
    // Every readAs<T> has the same signature, so readers for different widths fit in one table.
    std::function<std::string(const std::string&)> read;
    std::string text;
    std::string expected;
};

TEST(Codecs, NumbersOfEveryWidthKeepTheirRangeAndRefuseWhatLiesOutside) {
    const auto i8 = readAs<std::int8_t>;
    const auto u8 = readAs<std::uint8_t>;
    const auto i32 = readAs<std::int32_t>;
    const auto u32 = readAs<std::uint32_t>;
    const auto i64 = readAs<std::int64_t>;
    const auto u64 = readAs<std::uint64_t>;
    const auto f32 = readAs<float>;
    const auto f64 = readAs<double>;
    // Values just past an edge expose early narrowing: 4294967296 is 2^32, whose low 32 bits are
    // zero, so cutting it to 32 bits first would yield a plausible 0.
    const Case cases[] = {
        {i8, "-128", "-128"},
        {i8, "127", "127"},
        {i8, "128", "error: $.v: expected an integer from -128 to 127"},
        {i8, "-129", "error: $.v: expected an integer from -128 to 127"},
        {u8, "255", "255"},
        {u8, "256", "error: $.v: expected an integer from 0 to 255"},
        {u8, "-1", "error: $.v: expected an integer from 0 to 255"},
        {i32, "-2147483648", "-2147483648"},
        {i32, "4294967296", "error: $.v: expected an integer from -2147483648 to 2147483647"},
        {u32, "4294967295", "4294967295"},
        {u32, "4294967296", "error: $.v: expected an integer from 0 to 4294967295"},
        {i64, "-9223372036854775808", "-9223372036854775808"},
        {i64, "9223372036854775807", "9223372036854775807"},
        {i64, "9223372036854775808", "error: $.v: expected an integer from -9223372036854775808 to 9223372036854775807"},
        {u64, "18446744073709551615", "18446744073709551615"},
        {u64, "-1", "error: $.v: expected an integer from 0 to 18446744073709551615"},
        {i32, "1.5", "error: $.v: expected an integer"},
        {i32, "\"3\"", "error: $.v: expected an integer"},
        {f32, "-2.5", "-2.5"},
        {f32, "3", "3.0"},
        {f32, "1e39", "error: $.v: expected a finite number (at most 3.4e38 in size), got 1e+39"},
        {f32, "true", "error: $.v: expected a number"},
        {f64, "1e300", "1e+300"},
        {f64, "\"1\"", "error: $.v: expected a number"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace glom
