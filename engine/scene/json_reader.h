#pragma once
// Reads a JSON text into the same tree as nlohmann::json::parse, splitting a large text along its
// large arrays and objects and parsing the pieces on several threads. A level of tens of
// thousands of objects is mostly JSON; this is most of what loading it costs.
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glom {

// Throws nlohmann::json::parse_error exactly as nlohmann::json::parse(text) would (a broken
// text is read again whole, so the error's position is that of the whole text).
// Refuses a text nested deeper than kMaxJsonDepth with JsonTooDeep, before building anything.
nlohmann::json readJson(std::string_view text);

// Arrays and objects inside each other, at most. A scene's objects nested 64 deep (the loader's
// own limit) need about 140; the limit keeps every tree walk's recursion far from the stack's end.
constexpr int kMaxJsonDepth = 200;

class JsonTooDeep : public std::runtime_error {
public:
    JsonTooDeep() : std::runtime_error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels of arrays and objects") {}
};

// The deepest nesting of arrays and objects in a text, counted up to `limit` + 1 at most.
int jsonDepth(std::string_view text, int limit = kMaxJsonDepth);

// Where a text fails to read as JSON: the JSON path of the value being read
// ("$.objects[3].position[0]") and what is wrong there ("number overflow parsing '1e400'",
// a syntax error, nesting too deep). False when the text reads fine.
bool findJsonFault(std::string_view text, std::string& path, std::string& message);

}  // namespace glom
