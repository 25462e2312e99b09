#pragma once
// Reads a JSON text into the same tree as nlohmann::json::parse, splitting a large text along its
// large arrays and objects and parsing the pieces on several threads. A level of tens of
// thousands of objects is mostly JSON; this is most of what loading it costs.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace glom {

// Throws nlohmann::json::parse_error exactly as nlohmann::json::parse(text) would (a broken
// text is read again whole, so the error's position is that of the whole text).
// Refuses a text nested deeper than kMaxJsonDepth with JsonTooDeep, before building anything.
nlohmann::json readJson(std::string_view text);

// A large text read in parts: the frame of its tree (the arrays and objects it is split along) is
// there at once, and the parts are parsed on threads while the caller reads those already done, so
// reading a level's first objects need not wait for its last. The caller asks for each value
// before it looks at it; a value inside a part that is done needs no asking.
class JsonInParts {
public:
    // Plans `text` and starts the threads. Null for a text too small to split or not well formed
    // (readJson then names the fault); throws JsonTooDeep as readJson does.
    static std::unique_ptr<JsonInParts> start(std::string_view text);
    ~JsonInParts();

    const nlohmann::json& tree() const;
    // Waits until `v`, a value of tree(), can be looked at: itself and its members, but not the
    // members of an array or object of it that is split further. True when all of `v` is read,
    // so nothing inside it needs asking for. Throws JsonPartBroken when a part it waits for is
    // not valid JSON.
    bool await(const nlohmann::json& v);
    // Waits until all of `v` is read.
    void awaitAll(const nlohmann::json& v);
    // Parses what is left (this thread helps) and waits for the threads; false when a part was
    // not valid JSON. The tree is then whole and can be taken.
    bool finish();
    nlohmann::json take();

    struct Parts;

private:
    explicit JsonInParts(std::unique_ptr<Parts> p);
    std::unique_ptr<Parts> p_;
};

class JsonPartBroken : public std::runtime_error {
public:
    JsonPartBroken() : std::runtime_error("a part of the text is not valid JSON") {}
};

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
