#pragma once
// A list the scene may leave missing (null) rather than empty: the generators tell the two
// apart, as a designer who never filled a list in must hear about it.
#include <optional>

#include "engine/core/schema_json.h"

namespace glom {

template <typename T>
struct Codec<std::optional<T>> {
    static constexpr const char* name = "value or null";
    static Json toJson(const std::optional<T>& v) { return v ? Codec<T>::toJson(*v) : Json(nullptr); }
    static void fromJson(std::optional<T>& v, const Json& j, ValueContext& c) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        // The element is built in place first, so references deferred by its codec stay valid.
        v.emplace();
        Codec<T>::fromJson(*v, j, c);
    }
    static void remap(std::optional<T>& v, const CloneMap& m) {
        if constexpr (requires(T & e) { Codec<T>::remap(e, m); })
            if (v) Codec<T>::remap(*v, m);
    }
};

}  // namespace glom
