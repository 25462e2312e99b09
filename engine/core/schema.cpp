/*
 * Turns JSON into typed values and back, and describes component types by their fields and
 * operations. A type is filled in by a builder, registered, then looked up by name or C++ type to
 * create, copy or call components. Reading passes a ValueContext along, whose jsonPath is extended
 * on the way down and put back on the way up, so that a SchemaError names the place that failed.
 * References to objects are handed to defer and resolved by path when that runs, while copying
 * redirects them through a clone map.
 */
#include "engine/core/schema.h"
#include "engine/core/component.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "engine/core/asset.h"
#include "engine/core/object.h"
#include "engine/core/schema_json.h"

namespace glom {

// --- codecs ------------------------------------------------------------------------------------

Json Codec<bool>::toJson(const bool& v) { return v; }
Json Codec<std::string>::toJson(const std::string& v) { return v; }
Json Codec<Vec2>::toJson(const Vec2& v) { return Json::array({v.x, v.y}); }
Json Codec<Vec3>::toJson(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
Json Codec<Color>::toJson(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
Json Codec<Json>::toJson(const Json& v) { return v; }
void Codec<Json>::fromJson(Json& v, const Json& j, ValueContext&) { v = j; }

JsonValue::JsonValue() = default;
// Null is held as no pointer at all, so an empty holder and a JSON null are the same state. Copies
// are deep: each holder owns its own Json.
JsonValue::JsonValue(const Json& value) : value_(value.is_null() ? nullptr : std::make_unique<Json>(value)) {}
JsonValue::JsonValue(const JsonValue& o) : value_(o.value_ ? std::make_unique<Json>(*o.value_) : nullptr) {}
JsonValue::JsonValue(JsonValue&& o) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue& o) {
    if (this != &o) value_ = o.value_ ? std::make_unique<Json>(*o.value_) : nullptr;
    return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& o) noexcept = default;
JsonValue::~JsonValue() = default;
bool JsonValue::isNull() const { return !value_ || value_->is_null(); }
const Json& JsonValue::value() const {
    static const Json null;
    return value_ ? *value_ : null;
}
Json Codec<JsonValue>::toJson(const JsonValue& v) { return v.value(); }
void Codec<JsonValue>::fromJson(JsonValue& v, const Json& j, ValueContext&) { v = JsonValue(j); }

void Codec<bool>::fromJson(bool& v, const Json& j, ValueContext& c) {
    if (!j.is_boolean()) throw SchemaError(c.jsonPath, "expected true or false");
    v = j.get<bool>();
}

void Codec<std::string>::fromJson(std::string& v, const Json& j, ValueContext& c) {
    if (!j.is_string()) throw SchemaError(c.jsonPath, "expected a string");
    v = j.get<std::string>();
}

namespace {
// Fills N floats that lie side by side; the vector codecs pass &v.x and rely on the other
// components following it. The count must match exactly. Elements before a bad one have been
// written by the time the error is thrown.
template <std::size_t N>
void readFloats(float* out, const Json& j, ValueContext& c, const char* what) {
    if (!j.is_array() || j.size() != N) throw SchemaError(c.jsonPath, std::string("expected ") + what);
    for (std::size_t i = 0; i < N; ++i) {
        if (!j[i].is_number()) throw SchemaError(c.jsonPath, std::string("expected ") + what);
        out[i] = detail::finiteNumber<float>(j[i], c);
    }
}
}  // namespace

void Codec<Vec2>::fromJson(Vec2& v, const Json& j, ValueContext& c) { readFloats<2>(&v.x, j, c, name); }
void Codec<Vec3>::fromJson(Vec3& v, const Json& j, ValueContext& c) { readFloats<3>(&v.x, j, c, name); }

void Codec<Color>::fromJson(Color& v, const Json& j, ValueContext& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        int n = 0;
        // Six digits leave a at 255, so "#ff8000" becomes about (1, 0.502, 0, 1); eight digits set
        // the alpha as well.
        if (s.size() == 7 || s.size() == 9) n = std::sscanf(s.c_str(), "#%2x%2x%2x%2x", &r, &g, &b, &a);
        // Nine characters must yield four numbers: otherwise "#ff8000zz" would pass as an opaque
        // colour.
        if (n < 3 || (s.size() == 9 && n != 4)) throw SchemaError(c.jsonPath, std::string("expected ") + name);
        v = Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return;
    }
    if (j.is_array() && j.size() == 3) {
        float f[3];
        readFloats<3>(f, j, c, name);
        v = Color{f[0], f[1], f[2], 1};
        return;
    }
    float f[4];
    readFloats<4>(f, j, c, name);
    v = Color{f[0], f[1], f[2], f[3]};
}

Json Codec<Curve>::toJson(const Curve& v) {
    Json a = Json::array();
    for (const CurveKey& k : v.keys()) a.push_back(Json::array({k.time, k.value, k.inTangent, k.outTangent}));
    return a;
}

void Codec<Curve>::fromJson(Curve& v, const Json& j, ValueContext& c) {
    if (!j.is_array()) throw SchemaError(c.jsonPath, std::string("expected a ") + name);
    // Collected aside and handed over only at the end, so a bad key leaves the curve as it was.
    std::vector<CurveKey> keys;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const Json& k = j[i];
        if (!k.is_array() || (k.size() != 2 && k.size() != 4))
            throw SchemaError(c.jsonPath + "[" + std::to_string(i) + "]",
                              "expected [time, value] or [time, value, inTangent, outTangent]");
        for (auto& e : k)
            if (!e.is_number()) throw SchemaError(c.jsonPath + "[" + std::to_string(i) + "]", "curve key values must be numbers");
        // finiteNumber reports c.jsonPath, so the key's index is added while its numbers are read:
        // under "fade", the third key fails as "fade[2]".
        std::string at = c.jsonPath;
        c.jsonPath = at + "[" + std::to_string(i) + "]";
        CurveKey key{detail::finiteNumber<float>(k[0], c), detail::finiteNumber<float>(k[1], c), 0, 0};
        if (k.size() == 4) {
            key.inTangent = detail::finiteNumber<float>(k[2], c);
            key.outTangent = detail::finiteNumber<float>(k[3], c);
        }
        c.jsonPath = at;
        keys.push_back(key);
    }
    v.setKeys(std::move(keys));
}

namespace detail {

std::string objectPathOf(const SceneObject* o) { return o ? o->path() : std::string(); }
SceneObject* objectOfComponent(Component* c) { return &c->object(); }
const char* objectNameOf(const Component* c) { return c->name().c_str(); }

double finiteNumber(const Json& j, ValueContext& c, double max, const char* maxText) {
    if (!j.is_number()) throw SchemaError(c.jsonPath, "expected a number");
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > max)
        throw SchemaError(c.jsonPath, std::string("expected a finite number (at most ") + maxText + " in size), got " + j.dump());
    return d;
}

// Returns the value as 64 raw bits for the caller to cast back to its own type: -1 comes out as
// all ones.
std::uint64_t integerBits(const Json& j, ValueContext& c, std::int64_t lo, std::uint64_t hi) {
    if (!j.is_number_integer()) throw SchemaError(c.jsonPath, "expected an integer");
    // Signed and unsigned values are compared apart, since -1 turned unsigned would be a huge
    // number. With lo -128 and hi 127, -1 passes the signed branch, while 200 held as unsigned
    // exceeds hi. A number written 5.0 was already refused above, as it is not held as an integer.
    const bool fits = j.is_number_unsigned()
                          ? j.get<std::uint64_t>() <= hi
                          : j.get<std::int64_t>() >= lo &&
                                (j.get<std::int64_t>() < 0 || static_cast<std::uint64_t>(j.get<std::int64_t>()) <= hi);
    if (!fits) throw SchemaError(c.jsonPath, "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    return j.is_number_unsigned() ? j.get<std::uint64_t>() : static_cast<std::uint64_t>(j.get<std::int64_t>());
}

void readArray(const Json& j, ValueContext& c, void* v, void (*resize)(void* v, std::size_t n),
               void (*readAt)(void* v, std::size_t i, const Json& e, ValueContext& c)) {
    if (!j.is_array()) throw SchemaError(c.jsonPath, "expected an array");
    std::string base = c.jsonPath;
    // Sized once before any element is read: a reference codec keeps the address of its element
    // for a deferred call, and growing a vector step by step could move it.
    resize(v, j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        c.jsonPath = base + "[" + std::to_string(i) + "]";
        readAt(v, i, j[i], c);
    }
    c.jsonPath = base;
}

Json writeArray(const void* v, std::size_t n, Json (*writeAt)(const void* v, std::size_t i)) {
    Json a = Json::array();
    for (std::size_t i = 0; i < n; ++i) a.push_back(writeAt(v, i));
    return a;
}

Json signedJson(std::int64_t v) { return v; }
Json unsignedJson(std::uint64_t v) { return v; }
Json numberJson(double v) { return v; }

Json componentRefJson(const Component* c) {
    if (!c) return nullptr;
    // Only the object's path is written, not the component's type, so reading it back takes the
    // first component there that fits.
    return c->object().path();
}

namespace {
// The first component of `o` that `take` accepts: by type alone among the live ones, or, when the
// scene named it, among those of that registered type.
bool takeFrom(SceneObject* o, const std::string& typeName, void* ref, RefTaker take) {
    if (!o) return false;
    for (auto& comp : o->components()) {
        if (typeName.empty() ? comp->destroyed() : comp->typeName() != typeName) continue;
        if (take(ref, comp.get())) return true;
    }
    return false;
}
}  // namespace

// Accepts null, a path, or an object with "object" and "component" for when several components
// could fit. Null clears the reference at once; the other forms are looked up when the deferred
// call runs.
void readComponentRef(const Json& j, ValueContext& c, void* ref, RefTaker take) {
    if (j.is_null()) {
        take(ref, nullptr);
        return;
    }
    std::string at = c.jsonPath;
    Json pathJson = j.is_object() && j.contains("object") ? j["object"] : j;
    std::string typeName = j.is_object() && j.contains("component") ? j["component"].get<std::string>() : "";
    // ref and c are captured by address and must outlive the deferred call; the rest is copied. By
    // then c.jsonPath may have moved on, so the saved path is put back for the errors
    // resolveObject throws.
    c.defer([ref, take, pathJson, at, typeName, &c]() {
        c.jsonPath = at;
        SceneObject* o = resolveObject(pathJson, c);
        if (!takeFrom(o, typeName, ref, take))
            throw SchemaError(at, "object '" + pathJson.dump() + "' has no component of the referenced type");
    });
}

// A target whose object was copied too is exchanged for the first fitting component on the copy,
// or cleared if there is none; a target outside the copied set is left alone. `target` must not be
// null.
void remapComponentRef(Component* target, const CloneMap& m, void* ref, RefTaker take) {
    auto it = m.find(&target->object());
    if (it != m.end() && !takeFrom(it->second, "", ref, take)) take(ref, nullptr);
}

// Throws rather than returning null, so callers use the result without a test.
SceneObject* resolveObject(const Json& j, ValueContext& c) {
    if (!j.is_string()) throw SchemaError(c.jsonPath, "expected an object path (string)");
    std::string path = j.get<std::string>();
    SceneObject* o = c.findObject(path);
    if (!o) throw SchemaError(c.jsonPath, "no object at path '" + path + "'");
    return o;
}

}  // namespace detail

Json Codec<Ref<SceneObject>>::toJson(const Ref<SceneObject>& v) { return v.get() ? Json(v.get()->path()) : Json(nullptr); }

// The lookup is deferred with v captured by reference, so the Ref must stay at its address until
// then. Its old value remains in the meantime.
void Codec<Ref<SceneObject>>::fromJson(Ref<SceneObject>& v, const Json& j, ValueContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    std::string at = c.jsonPath;
    c.defer([&v, j, at, &c] {
        c.jsonPath = at;
        v.reset(detail::resolveObject(j, c));
    });
}

// Only references into the copied set move: a copied turret that points at its own barrel gets the
// new barrel, while one that points at the player keeps the player.
void Codec<Ref<SceneObject>>::remap(Ref<SceneObject>& v, const CloneMap& m) {
    if (auto* o = v.get()) {
        auto it = m.find(o);
        if (it != m.end()) v.reset(it->second);
    }
}

Json Codec<Ref<Transform>>::toJson(const Ref<Transform>& v) { return v.get() ? Json(v.get()->object().path()) : Json(nullptr); }

void Codec<Ref<Transform>>::fromJson(Ref<Transform>& v, const Json& j, ValueContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    std::string at = c.jsonPath;
    c.defer([&v, j, at, &c] {
        c.jsonPath = at;
        v.reset(&detail::resolveObject(j, c)->transform());
    });
}

void Codec<Ref<Transform>>::remap(Ref<Transform>& v, const CloneMap& m) {
    if (auto* t = v.get()) {
        auto it = m.find(&t->object());
        if (it != m.end()) v.reset(&it->second->transform());
    }
}

// --- component types ---------------------------------------------------------------------------

FieldInfo::FieldInfo() = default;
FieldInfo::FieldInfo(const FieldInfo& o) = default;
FieldInfo::FieldInfo(FieldInfo&& o) noexcept = default;
FieldInfo& FieldInfo::operator=(const FieldInfo& o) = default;
FieldInfo& FieldInfo::operator=(FieldInfo&& o) noexcept = default;
FieldInfo::~FieldInfo() = default;

OperationInfo::OperationInfo() = default;
OperationInfo::OperationInfo(const OperationInfo& o) = default;
OperationInfo::OperationInfo(OperationInfo&& o) noexcept = default;
OperationInfo& OperationInfo::operator=(const OperationInfo& o) = default;
OperationInfo& OperationInfo::operator=(OperationInfo&& o) noexcept = default;
OperationInfo::~OperationInfo() = default;

FieldList::FieldList() = default;
FieldList::FieldList(const FieldList& o) = default;
FieldList::FieldList(FieldList&& o) noexcept = default;
FieldList& FieldList::operator=(const FieldList& o) = default;
FieldList& FieldList::operator=(FieldList&& o) noexcept = default;
FieldList::~FieldList() = default;

// The pointer leads into fields_, so it is good only until the next add.
const FieldInfo* FieldList::find(std::string_view name) const {
    for (auto& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

void FieldList::add(FieldInfo&& f) { fields_.push_back(std::move(f)); }

Json FieldList::writeRecord(const void* record) const {
    Json j = Json::object();
    for (auto& fi : fields_) j[fi.name] = fi.get(record);
    return j;
}

// Walks the keys of the JSON, not the fields: a field left out keeps the value the record already
// has, and a misspelt key is an error. Fields set before a failure stay set.
void FieldList::readRecord(void* record, const Json& j, ValueContext& c) const {
    if (!j.is_object()) throw SchemaError(c.jsonPath, "expected a record (JSON object)");
    std::string base = c.jsonPath;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* fi = find(it.key());
        if (!fi) throw SchemaError(base + "." + it.key(), "unknown field '" + it.key() + "'");
        c.jsonPath = base + "." + it.key();
        fi->set(record, it.value(), c);
    }
    c.jsonPath = base;
}

void FieldList::copyRecord(void* dst, const void* src, const CloneMap& m) const {
    for (auto& fi : fields_) fi.copy(dst, src, m);
}

// Wraps the setter of the field added last, so there must be one. The check runs before the inner
// setter, which an out-of-range value therefore does not reach. Wrappers nest: of several on one
// field, the one added last is entered first.
void FieldList::withinLast(double lo, double hi, bool aboveLo) {
    auto set = std::move(fields_.back().set);
    fields_.back().set = [set = std::move(set), lo, hi, aboveLo](void* o, const Json& j, ValueContext& c) {
        checkWithin(j, c, lo, hi, aboveLo);
        set(o, j, c);
    };
}

void FieldList::assetPathLast() {
    auto set = std::move(fields_.back().set);
    fields_.back().set = [set = std::move(set)](void* o, const Json& j, ValueContext& c) {
        checkAssetPath(j, c);
        set(o, j, c);
    };
}

void FieldList::afterSetLast(std::function<void(void*)> after) {
    auto set = std::move(fields_.back().set);
    fields_.back().set = [set = std::move(set), after = std::move(after)](void* o, const Json& j, ValueContext& c) {
        set(o, j, c);
        after(o);
    };
}

const char* FieldList::storeName(const std::string& n) {
    // Field names live as long as the program; Ref keeps a plain pointer to its own.
    static std::vector<std::unique_ptr<std::string>> names;
    // Each string is boxed because a short one may keep its characters inside itself: held
    // directly in the vector, it would move when the vector grows and leave earlier pointers
    // dangling.
    names.push_back(std::make_unique<std::string>(n));
    return names.back()->c_str();
}

TypeBuilderBase::TypeBuilderBase(const char* name, std::type_index cppType, std::unique_ptr<Component> (*create)())
    : type_(std::make_unique<ComponentType>()) {
    type_->name = name;
    type_->cppType = cppType;
    type_->create = create;
}
TypeBuilderBase::~TypeBuilderBase() = default;

void TypeBuilderBase::addOperation(OperationInfo&& o) { type_->operations.push_back(std::move(o)); }

void TypeBuilderBase::registerType(std::vector<FieldInfo>&& fields) {
    type_->fields = std::move(fields);
    TypeRegistry::instance().add(std::move(type_));
}

const FieldInfo* ComponentType::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OperationInfo* ComponentType::operation(std::string_view n) const {
    for (auto& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}

std::unique_ptr<Component> ComponentType::make() const {
    std::unique_ptr<Component> c = create();
    c->type_ = this;
    for (auto& f : fields)
        if (f.nameRef) f.nameRef(c.get());
    return c;
}

// dst and src must both be of this type, as the field copiers get only bare pointers. The enabled
// flag is copied apart from the field list, after the fields have their values.
void ComponentType::copyFields(Component& dst, const Component& src, const CloneMap& map) const {
    for (auto& f : fields) f.copy(&dst, &src, map);
    dst.setEnabled(src.enabled());
}

void ComponentType::invoke(Component& target, std::string_view op, const Json* arg, ValueContext* ctx) const {
    const OperationInfo* o = operation(op);
    if (!o) throw SchemaError("", "component " + name + " has no operation '" + std::string(op) + "'");
    o->call(target, arg, ctx);
}

TypeRegistry& TypeRegistry::instance() {
    // Built on the first call, so types can be registered during static initialisation of other
    // source files, whatever the order.
    static TypeRegistry r;
    return r;
}

void TypeRegistry::add(std::unique_ptr<ComponentType> t) {
    std::string n = t->name;
    GLOM_EXPECTS(types_.find(n) == types_.end(), "two component types registered under one name");
    // This index holds a bare pointer to what types_ owns; moving t below does not change the
    // address. A type registered with void as its C++ type can be found by name only.
    if (t->cppType != typeid(void)) byCppType_[t->cppType] = t.get();
    types_[n] = std::move(t);
}

const ComponentType* TypeRegistry::find(std::type_index cppType) const {
    auto it = byCppType_.find(cppType);
    return it == byCppType_.end() ? nullptr : it->second;
}

const ComponentType* TypeRegistry::find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> TypeRegistry::names() const {
    std::vector<std::string> out;
    for (auto& [n, t] : types_) out.push_back(n);
    return out;
}

// --- statics -----------------------------------------------------------------------------------

Statics& Statics::instance() {
    static Statics s;
    return s;
}

Json Statics::get(std::string_view name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) throw SchemaError("", "no static '" + std::string(name) + "'");
    return it->second.get();
}

void Statics::set(std::string_view name, const Json& value, ValueContext& ctx) {
    auto it = entries_.find(name);
    if (it == entries_.end()) throw SchemaError("", "no static '" + std::string(name) + "'");
    it->second.set(value, ctx);
}

void Statics::resetAll() {
    for (auto& [n, e] : entries_) e.reset();
}

std::vector<std::string> Statics::names() const {
    std::vector<std::string> out;
    for (auto& [n, e] : entries_) out.push_back(n);
    return out;
}

Assets& assets() {
    static Assets a;
    return a;
}

// Judges the text alone, without looking at the disk. An empty path passes. A leading '/', a '..'
// segment, and a backslash or ':' anywhere are refused, the last of which covers drive letters
// such as "C:".
bool isAssetRelativePath(std::string_view path) {
    if (path.empty()) return true;
    if (path.front() == '/' || path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // Runs up to start == size so that what follows a final '/' is looked at too. "a/.." splits
    // into "a" and ".." and is refused, while "a..b/c" passes, since only a whole segment counts.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

void checkAssetPath(const Json& j, ValueContext& c) {
    // Anything but a string passes here and is left to the field's own setter, which runs next
    // under assetPathLast.
    if (j.is_string() && !isAssetRelativePath(j.get_ref<const std::string&>()))
        throw SchemaError(c.jsonPath,
                          "expected a path inside the assets folder (relative, without '..' or '\\'), got " + j.dump());
}

// Tests a number, or the numbers directly inside an array; other values pass and are left to the
// setter that follows in withinLast. With lo 0, hi 1 and aboveLo, 0 is refused and 1 accepted;
// without aboveLo both pass.
void checkWithin(const Json& j, ValueContext& c, double lo, double hi, bool aboveLo) {
    auto bad = [&](const Json& n) {
        if (!n.is_number()) return false;
        double d = n.get<double>();
        // Written as negated comparisons so that NaN, for which both are false, counts as outside.
        return !(aboveLo ? d > lo : d >= lo) || !(d <= hi);
    };
    bool outside = bad(j);
    if (j.is_array())
        for (const Json& e : j) outside = outside || bad(e);
    if (!outside) return;
    auto text = [](double d) {
        std::ostringstream o;
        // A stream prints 0.5 as 0.5, where std::to_string would give 0.500000.
        o << d;
        return o.str();
    };
    std::string what = j.is_array() ? "numbers" : "a number";
    throw SchemaError(c.jsonPath, "expected " + what + (aboveLo ? " above " : " from ") + text(lo) +
                                      (aboveLo ? " and at most " : " to ") + text(hi) + ", got " + j.dump());
}

}  // namespace glom
