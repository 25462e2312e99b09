#pragma once
// One declaration per component type: its settings fields (name, type, construction default)
// and its public operations by name. The scene loader, buttons, repeating invocations and the
// console all go through it.
//
//   static const glom::TypeRegistration<StickyBall> reg("StickyBall", [](auto& t) {
//       t.field("maxSpeed", &StickyBall::maxSpeed);
//       t.field("Movejoystick", &StickyBall::Movejoystick);
//       t.op("ResumeLevel", &StickyBall::ResumeLevel);
//   });
//
// This header names JSON only by declaration. A file that registers types or statics
// (TypeRegistration, GLOM_STATIC) includes engine/core/schema_json.h, which holds them and every
// body that needs the whole of JSON.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace glom {

using Json = nlohmann::json;

// A schema problem: bad value, unknown field, dangling reference. `path` is the JSON path.
class SchemaError : public std::runtime_error {
public:
    SchemaError(std::string path, const std::string& what) : std::runtime_error(what), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Resolves what a field value names: objects by path, assets by name. The scene loader gives
// one; references are resolved after every object of the scene exists.
class ValueContext {
public:
    virtual ~ValueContext() = default;
    // The object at `path` (scene path, or "@Template/Child" inside a template), else nullptr.
    virtual SceneObject* findObject(std::string_view path) = 0;
    // Runs `resolve` once all objects exist (immediately when the context is already complete).
    virtual void defer(std::function<void()> resolve) = 0;
    virtual World* world() = 0;
    std::string jsonPath;  // where the value being read sits, for error messages
};

// Maps objects of a copied template to their copies, so references inside the copy point into
// the copy (as a level designer expects of a template).
using CloneMap = std::unordered_map<const SceneObject*, SceneObject*>;

// How one field type reads from and writes to JSON, and copies between components.
// Specialise for new field types (engine modules do so for assets).
template <typename T, typename Enable = void>
struct Codec;

// --- built-in codecs --------------------------------------------------------------------------
template <>
struct Codec<bool> {
    static constexpr const char* name = "bool";
    static Json toJson(const bool& v);
    static void fromJson(bool& v, const Json& j, ValueContext& c);
};
template <typename T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr const char* name = "integer";
    static Json toJson(const T& v);
    static void fromJson(T& v, const Json& j, ValueContext& c);
};
template <typename T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr const char* name = "number";
    static Json toJson(const T& v);
    static void fromJson(T& v, const Json& j, ValueContext& c);
};
template <>
struct Codec<std::string> {
    static constexpr const char* name = "string";
    static Json toJson(const std::string& v);
    static void fromJson(std::string& v, const Json& j, ValueContext& c);
};
template <>
struct Codec<Vec2> {
    static constexpr const char* name = "[x, y]";
    static Json toJson(const Vec2& v);
    static void fromJson(Vec2& v, const Json& j, ValueContext& c);
};
template <>
struct Codec<Vec3> {
    static constexpr const char* name = "[x, y, z]";
    static Json toJson(const Vec3& v);
    static void fromJson(Vec3& v, const Json& j, ValueContext& c);
};
template <>
struct Codec<Color> {
    static constexpr const char* name = "[r, g, b] or [r, g, b, a] (0-1) or \"#rrggbb[aa]\"";
    static Json toJson(const Color& v);
    static void fromJson(Color& v, const Json& j, ValueContext& c);
};
template <>
struct Codec<Curve> {
    static constexpr const char* name = "curve: [[time, value, inTangent, outTangent], ...]";
    static Json toJson(const Curve& v);
    static void fromJson(Curve& v, const Json& j, ValueContext& c);
};

// Any JSON value, kept as it is (a button's argument).
template <>
struct Codec<Json> {
    static constexpr const char* name = "any JSON value";
    static Json toJson(const Json& v);
    static void fromJson(Json& v, const Json& j, ValueContext& c);
};

// A JSON value kept by a type whose header should not need the whole of JSON (a button's
// argument). Copies copy the value; an empty one reads as null.
class JsonValue {
public:
    JsonValue();
    JsonValue(const Json& value);  // NOLINT: converts like the value it holds
    JsonValue(const JsonValue& o);
    JsonValue(JsonValue&& o) noexcept;
    JsonValue& operator=(const JsonValue& o);
    JsonValue& operator=(JsonValue&& o) noexcept;
    ~JsonValue();

    bool isNull() const;
    const Json& value() const;

private:
    std::unique_ptr<Json> value_;
};
template <>
struct Codec<JsonValue> {
    static constexpr const char* name = "any JSON value";
    static Json toJson(const JsonValue& v);
    static void fromJson(JsonValue& v, const Json& j, ValueContext& c);
};

// Reference to an object: its path.
template <>
struct Codec<Ref<SceneObject>> {
    static constexpr const char* name = "object path";
    static Json toJson(const Ref<SceneObject>& v);
    static void fromJson(Ref<SceneObject>& v, const Json& j, ValueContext& c);
    static void remap(Ref<SceneObject>& v, const CloneMap& m);
};
// Reference to a transform: the path of its object.
template <>
struct Codec<Ref<Transform>> {
    static constexpr const char* name = "object path";
    static Json toJson(const Ref<Transform>& v);
    static void fromJson(Ref<Transform>& v, const Json& j, ValueContext& c);
    static void remap(Ref<Transform>& v, const CloneMap& m);
};

namespace detail {
std::string objectPathOf(const SceneObject* o);
SceneObject* resolveObject(const Json& j, ValueContext& c);
const char* objectNameOf(const Component* c);
SceneObject* objectOfComponent(Component* c);
// The one part of a component reference that knows its type: points the Ref<T> at `ref` at `c`
// when `c` is a T (nullptr empties it) and says whether it did. Everything else of the codec is
// compiled once, in the core.
using RefTaker = bool (*)(void* ref, Component* c);
Json componentRefJson(const Component* c);
void readComponentRef(const Json& j, ValueContext& c, void* ref, RefTaker take);
void remapComponentRef(Component* target, const CloneMap& m, void* ref, RefTaker take);
}  // namespace detail

// Reference to a component: the path of its object (the component is found there by type), or
// {"object": path, "component": TypeName} where the type alone would be ambiguous.
template <typename T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static constexpr const char* name = "object path (of an object with the component)";
    static Json toJson(const Ref<T>& v);
    static void fromJson(Ref<T>& v, const Json& j, ValueContext& c);
    static void remap(Ref<T>& v, const CloneMap& m);
    static bool take(void* ref, Component* c);
};

template <typename T>
struct Codec<std::vector<T>> {
    static constexpr const char* name = "array";
    static Json toJson(const std::vector<T>& v);
    static void fromJson(std::vector<T>& v, const Json& j, ValueContext& c);
    static void remap(std::vector<T>& v, const CloneMap& m) {
        if constexpr (requires(T & e) { Codec<T>::remap(e, m); })
            for (T& e : v) Codec<T>::remap(e, m);
    }
};

// A record: a plain struct that describes its own fields with
//   static void describe(glom::RecordFields<Self>& f) { f.field("name", &Self::name); ... }
template <typename R>
class RecordFields;

template <typename R>
concept Describable = requires(RecordFields<R>& f) {
    R::describe(f);
};

template <typename R>
struct Codec<R, std::enable_if_t<Describable<R>>> {
    static constexpr const char* name = "record";
    static Json toJson(const R& v);
    static void fromJson(R& v, const Json& j, ValueContext& c);
    static void remap(R& v, const CloneMap& m);
};

// --- fields and operations --------------------------------------------------------------------
struct FieldInfo {
    // Out of line: copying four functions is much code, and every file that registers a type
    // would compile its own copy of it.
    FieldInfo();
    FieldInfo(const FieldInfo& o);
    FieldInfo(FieldInfo&& o) noexcept;
    FieldInfo& operator=(const FieldInfo& o);
    FieldInfo& operator=(FieldInfo&& o) noexcept;
    ~FieldInfo();

    std::string name;
    std::string typeName;
    std::function<Json(const void*)> get;
    std::function<void(void*, const Json&, ValueContext&)> set;
    std::function<void(void* dst, const void* src, const CloneMap&)> copy;
    std::function<void(void*)> nameRef;  // tells a Ref field its own name, for error messages
};

// Throws SchemaError at c.jsonPath when `j` (a number or an array of numbers) has a number
// outside [lo, hi], or not above lo when `aboveLo`. Other values are left to the field's codec.
void checkWithin(const Json& j, ValueContext& c, double lo, double hi, bool aboveLo);

// A file named by data (a texture) lies inside the assets folder: a relative path without '..',
// '\\' or a drive. An empty path names no file and passes.
bool isAssetRelativePath(std::string_view path);
// Throws SchemaError at c.jsonPath when `j` is a string that is not such a path.
void checkAssetPath(const Json& j, ValueContext& c);

// The part of a field list that does not depend on the record's type, compiled once.
class FieldList {
public:
    FieldList();
    FieldList(const FieldList& o);
    FieldList(FieldList&& o) noexcept;
    FieldList& operator=(const FieldList& o);
    FieldList& operator=(FieldList&& o) noexcept;
    ~FieldList();

    const std::vector<FieldInfo>& fields() const { return fields_; }
    const FieldInfo* find(std::string_view name) const;

    // A record described by these fields: written as a JSON object of all of them, read from one
    // (an unknown field is an error), and every field copied from `src` with references remapped.
    Json writeRecord(const void* record) const;
    void readRecord(void* record, const Json& j, ValueContext& c) const;
    void copyRecord(void* dst, const void* src, const CloneMap& m) const;

protected:
    void add(FieldInfo&& f);
    void withinLast(double lo, double hi, bool aboveLo);
    void assetPathLast();
    // Runs `after(record)` once the field added last is set from data.
    void afterSetLast(std::function<void(void*)> after);
    static const char* storeName(const std::string& n);

    std::vector<FieldInfo> fields_;
};

template <typename R>
class RecordFields : public FieldList {
public:
    template <typename T>
    RecordFields& field(std::string name, T R::*member) {
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = Codec<T>::name;
        f.get = [member](const void* o) { return Codec<T>::toJson(static_cast<const R*>(o)->*member); };
        f.set = [member](void* o, const Json& j, ValueContext& c) { Codec<T>::fromJson(static_cast<R*>(o)->*member, j, c); };
        f.copy = [member](void* d, const void* s, const CloneMap& m) {
            static_cast<R*>(d)->*member = static_cast<const R*>(s)->*member;
            if constexpr (requires(T & e) { Codec<T>::remap(e, m); }) Codec<T>::remap(static_cast<R*>(d)->*member, m);
        };
        if constexpr (requires(T & e) { e.setFieldName(""); }) {
            const char* stable = storeName(f.name);
            f.nameRef = [member, stable](void* o) { (static_cast<R*>(o)->*member).setFieldName(stable); };
        }
        add(std::move(f));
        return *this;
    }
    // A field read and written through the type's own accessors. The setter is the field's
    // change hook: a value from a scene, the console or a button goes where the same change made
    // by code goes (a collider's flag into the physics world, a body's velocity into the live
    // body), and the getter reads the live value back. The value is decoded whole before the
    // setter sees it, so a bad value changes nothing.
    template <typename B, typename G, typename S>
    RecordFields& field(std::string name, G (B::*getter)() const, void (B::*setter)(S)) {
        static_assert(std::is_base_of_v<B, R>, "accessors of the record or of a base of it");
        using T = std::remove_cvref_t<G>;
        static_assert(std::is_same_v<T, std::remove_cvref_t<S>>, "getter and setter of one type");
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = Codec<T>::name;
        f.get = [getter](const void* o) { return Codec<T>::toJson((static_cast<const R*>(o)->*getter)()); };
        f.set = [getter, setter](void* o, const Json& j, ValueContext& c) {
            R* r = static_cast<R*>(o);
            T v = (r->*getter)();
            Codec<T>::fromJson(v, j, c);
            (r->*setter)(std::move(v));
        };
        f.copy = [getter, setter](void* d, const void* s, const CloneMap&) {
            (static_cast<R*>(d)->*setter)((static_cast<const R*>(s)->*getter)());
        };
        add(std::move(f));
        return *this;
    }
    // Bounds on the field added last, for values from data (scene, console, a button): the number,
    // or every number of a vector, lies from `lo` to `hi` (above `lo` when `aboveLo`). The levels'
    // physics and effects library asserts or allocates without limit on sizes and counts past
    // these, so a value outside is refused before anything changes.
    RecordFields& within(double lo, double hi, bool aboveLo = false) {
        withinLast(lo, hi, aboveLo);
        return *this;
    }
    // The field added last names a file in the assets folder; a path out of it is refused.
    RecordFields& assetPath() {
        assetPathLast();
        return *this;
    }
    // Runs `fn` on the record after the field added last is set from data (scene, console), for
    // types that must notice such a change (a label rebuilds its texture).
    RecordFields& afterSet(void (R::*fn)()) {
        afterSetLast([fn](void* o) { (static_cast<R*>(o)->*fn)(); });
        return *this;
    }
};

struct OperationInfo {
    OperationInfo();
    OperationInfo(const OperationInfo& o);
    OperationInfo(OperationInfo&& o) noexcept;
    OperationInfo& operator=(const OperationInfo& o);
    OperationInfo& operator=(OperationInfo&& o) noexcept;
    ~OperationInfo();

    std::string name;
    bool takesArgument = false;
    std::string argumentType;
    std::function<void(Component&, const Json* arg, ValueContext* ctx)> call;
};

// The schema of one component type.
class ComponentType {
public:
    std::string name;
    std::type_index cppType = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* field(std::string_view n) const;
    const OperationInfo* operation(std::string_view n) const;
    // Builds a component with its construction defaults and tells its Ref fields their names.
    std::unique_ptr<Component> make() const;
    // Copies every field from `src` (same type), remapping references through `map`.
    void copyFields(Component& dst, const Component& src, const CloneMap& map) const;
    // Calls an operation; throws SchemaError for an unknown one or a bad argument.
    void invoke(Component& target, std::string_view op, const Json* arg, ValueContext* ctx) const;
};

// A type being described: its fields (through RecordFields) and its operations. Registering it
// hands it to the registry.
class TypeBuilderBase {
public:
    TypeBuilderBase(const char* name, std::type_index cppType, std::unique_ptr<Component> (*create)());
    ~TypeBuilderBase();
    void addOperation(OperationInfo&& o);
    void registerType(std::vector<FieldInfo>&& fields);

private:
    std::unique_ptr<ComponentType> type_;
};

class TypeRegistry {
public:
    static TypeRegistry& instance();
    void add(std::unique_ptr<ComponentType> t);
    const ComponentType* find(std::string_view name) const;
    // The schema of a C++ type, for components added by code rather than by a scene file.
    const ComponentType* find(std::type_index cppType) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> types_;
    std::map<std::type_index, const ComponentType*> byCppType_;
};

template <typename C>
class TypeBuilder : public RecordFields<C> {
public:
    explicit TypeBuilder(TypeBuilderBase& t) : t_(t) {}

    // An operation without argument, or with one argument read from JSON (button argument,
    // console argument). The argument's type uses the same codecs as fields.
    TypeBuilder& op(std::string name, void (C::*fn)()) {
        OperationInfo o;
        o.name = std::move(name);
        o.call = [fn](Component& c, const Json*, ValueContext*) { (static_cast<C&>(c).*fn)(); };
        t_.addOperation(std::move(o));
        return *this;
    }
    template <typename A>
    TypeBuilder& op(std::string name, void (C::*fn)(A));

    std::vector<FieldInfo>&& takeFields() { return std::move(this->fields_); }

private:
    TypeBuilderBase& t_;
};

// --- game-wide statics ------------------------------------------------------------------------
// Registered by name ("StickyBall.GameIsOver") so the console can read and write them and tests
// can put every one back to its start value.
class Statics {
public:
    static Statics& instance();

    template <typename T>
    void add(std::string name, T* value);
    bool has(std::string_view name) const { return entries_.find(name) != entries_.end(); }
    Json get(std::string_view name) const;
    void set(std::string_view name, const Json& value, ValueContext& ctx);
    void resetAll();
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::function<Json()> get;
        std::function<void(const Json&, ValueContext&)> set;
        std::function<void()> reset;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace glom
