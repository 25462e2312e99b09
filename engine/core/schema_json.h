#pragma once
// The schema's JSON side: the bodies of the codecs and registration helpers declared in schema.h.
// Files that register component types, statics or sections, or read and write field values,
// include this; everything else makes do with schema.h and the JSON forward declarations.
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/asset.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/schema.h"

namespace glom {

// --- numbers --------------------------------------------------------------------------------------
// The checks and their error texts are compiled once, in the core; each integer and floating-point
// type adds only its conversion.
namespace detail {
// A JSON number as a double, refused when it is not finite or larger than `max` in size (1e39 is
// infinity as a float); `maxText` is `max` as the error names it.
double finiteNumber(const Json& j, ValueContext& c, double max, const char* maxText);
template <typename T>
T finiteNumber(const Json& j, ValueContext& c) {
    return static_cast<T>(finiteNumber(j, c, static_cast<double>(std::numeric_limits<T>::max()),
                                       sizeof(T) == sizeof(float) ? "3.4e38" : "1.8e308"));
}
// A JSON integer from lo to hi, as its two's-complement bits (exact for every integer type after a
// cast); checked before narrowing, so 4294967296 does not become 0.
std::uint64_t integerBits(const Json& j, ValueContext& c, std::int64_t lo, std::uint64_t hi);
Json signedJson(std::int64_t v);
Json unsignedJson(std::uint64_t v);
Json numberJson(double v);
}  // namespace detail

template <typename T>
Json Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>::toJson(const T& v) {
    if constexpr (std::is_signed_v<T>)
        return detail::signedJson(v);
    else
        return detail::unsignedJson(v);
}
template <typename T>
void Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>::fromJson(T& v, const Json& j,
                                                                                             ValueContext& c) {
    v = static_cast<T>(detail::integerBits(j, c, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}
template <typename T>
Json Codec<T, std::enable_if_t<std::is_floating_point_v<T>>>::toJson(const T& v) {
    return detail::numberJson(v);
}
template <typename T>
void Codec<T, std::enable_if_t<std::is_floating_point_v<T>>>::fromJson(T& v, const Json& j, ValueContext& c) {
    v = detail::finiteNumber<T>(j, c);
}

// --- references to components ---------------------------------------------------------------------
template <typename T>
Json Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::toJson(const Ref<T>& v) {
    return detail::componentRefJson(v.get());
}

template <typename T>
void Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::fromJson(Ref<T>& v, const Json& j, ValueContext& c) {
    detail::readComponentRef(j, c, &v, &take);
}

template <typename T>
void Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::remap(Ref<T>& v, const CloneMap& m) {
    if (T* t = v.get()) detail::remapComponentRef(t, m, &v, &take);
}

template <typename T>
bool Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::take(void* ref, Component* c) {
    Ref<T>& r = *static_cast<Ref<T>*>(ref);
    if (!c) {
        r.reset();
        return true;
    }
    T* t = dynamic_cast<T*>(c);
    if (t) r.reset(t);
    return t != nullptr;
}

// --- arrays ---------------------------------------------------------------------------------------
// The loop, the element paths and the errors are compiled once; T adds its element conversion.
namespace detail {
void readArray(const Json& j, ValueContext& c, void* v, void (*resize)(void* v, std::size_t n),
               void (*readAt)(void* v, std::size_t i, const Json& e, ValueContext& c));
Json writeArray(const void* v, std::size_t n, Json (*writeAt)(const void* v, std::size_t i));
}  // namespace detail

template <typename T>
Json Codec<std::vector<T>>::toJson(const std::vector<T>& v) {
    return detail::writeArray(
        &v, v.size(), [](const void* a, std::size_t i) { return Codec<T>::toJson((*static_cast<const std::vector<T>*>(a))[i]); });
}

template <typename T>
void Codec<std::vector<T>>::fromJson(std::vector<T>& v, const Json& j, ValueContext& c) {
    detail::readArray(
        j, c, &v,
        [](void* a, std::size_t n) {
            auto& vec = *static_cast<std::vector<T>*>(a);
            vec.clear();
            vec.resize(n);
        },
        [](void* a, std::size_t i, const Json& e, ValueContext& ctx) {
            Codec<T>::fromJson((*static_cast<std::vector<T>*>(a))[i], e, ctx);
        });
}

// --- records --------------------------------------------------------------------------------------
namespace detail {
template <typename R>
const FieldList& recordFields() {
    static const RecordFields<R> f = [] {
        RecordFields<R> r;
        R::describe(r);
        return r;
    }();
    return f;
}
}  // namespace detail

template <typename R>
Json Codec<R, std::enable_if_t<Describable<R>>>::toJson(const R& v) {
    return detail::recordFields<R>().writeRecord(&v);
}

template <typename R>
void Codec<R, std::enable_if_t<Describable<R>>>::fromJson(R& v, const Json& j, ValueContext& c) {
    detail::recordFields<R>().readRecord(&v, j, c);
}

template <typename R>
void Codec<R, std::enable_if_t<Describable<R>>>::remap(R& v, const CloneMap& m) {
    R src = v;
    detail::recordFields<R>().copyRecord(&v, &src, m);
}

// --- assets -------------------------------------------------------------------------------------
template <typename T>
Json Codec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>>::toJson(const std::shared_ptr<T>& v) {
    return v ? Json(v->assetName()) : Json(nullptr);
}

template <typename T>
void Codec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>>::fromJson(std::shared_ptr<T>& v, const Json& j,
                                                                                        ValueContext& c) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_string()) throw SchemaError(c.jsonPath, std::string("expected the name of a ") + T::kind);
    v = assets().find<T>(j.get<std::string>());
    if (!v) throw SchemaError(c.jsonPath, std::string("unknown ") + T::kind + " '" + j.get<std::string>() + "'");
}

// --- operations with an argument ------------------------------------------------------------------
template <typename C>
template <typename A>
TypeBuilder<C>& TypeBuilder<C>::op(std::string name, void (C::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    OperationInfo o;
    o.name = std::move(name);
    o.takesArgument = true;
    o.argumentType = Codec<Arg>::name;
    o.call = [fn](Component& c, const Json* arg, ValueContext* ctx) {
        Arg a{};
        if (arg && !arg->is_null()) {
            if (!ctx) throw SchemaError("", "this operation's argument needs a context");
            Codec<Arg>::fromJson(a, *arg, *ctx);
        }
        (static_cast<C&>(c).*fn)(a);
    };
    t_.addOperation(std::move(o));
    return *this;
}

// --- registration ---------------------------------------------------------------------------------
// Registers component type C under `name` at static-initialisation time.
template <typename C>
struct TypeRegistration {
    template <typename Describe>
    TypeRegistration(const char* name, Describe describe) {
        TypeBuilderBase t(name, typeid(C), &create);
        TypeBuilder<C> b(t);
        describe(b);
        t.registerType(b.takeFields());
    }
    static std::unique_ptr<Component> create() { return std::unique_ptr<Component>(new C()); }
};

template <typename T>
void Statics::add(std::string name, T* value) {
    Entry e;
    e.get = [value] { return Codec<T>::toJson(*value); };
    e.set = [value](const Json& j, ValueContext& c) { Codec<T>::fromJson(*value, j, c); };
    e.reset = [value, start = *value] { *value = start; };
    entries_[std::move(name)] = std::move(e);
}

// Registers a static at static-initialisation time: GLOM_STATIC(StickyBall, GameIsOver);
struct StaticRegistration {
    template <typename T>
    StaticRegistration(const char* name, T* value) {
        Statics::instance().add(name, value);
    }
};
#define GLOM_STATIC_CONCAT2(a, b) a##b
#define GLOM_STATIC_CONCAT(a, b) GLOM_STATIC_CONCAT2(a, b)
#define GLOM_STATIC(Class, Member) \
    static const ::glom::StaticRegistration GLOM_STATIC_CONCAT(glomStatic_, __COUNTER__)(#Class "." #Member, &Class::Member)

}  // namespace glom
