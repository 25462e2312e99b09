#pragma once
// Reads a JSON text into the same tree as nlohmann::json::parse, splitting a large text along its
// large arrays and objects and parsing the pieces on several threads. A level of tens of
// thousands of objects is mostly JSON; this is most of what loading it costs.
#include <string_view>

#include <nlohmann/json.hpp>

namespace glom {

// Throws nlohmann::json::parse_error exactly as nlohmann::json::parse(text) would (a broken
// text is read again whole, so the error's position is that of the whole text).
nlohmann::json readJson(std::string_view text);

}  // namespace glom
