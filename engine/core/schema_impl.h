/*
 * Converts describable records to and from JSON and remaps them for clones by walking a field list
 * that R::describe fills. Each of the three record methods keeps its own list, built on its first
 * call for that R. Separate helpers find a component on an object and give field names stable
 * storage.
 */
#pragma once
// Template bodies of schema.h that need the full object and component types.
#include "engine/core/object.h"

namespace glom {

template <typename T>
T* Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::findOn(SceneObject* o, const std::string& typeName) {
    if (!o) return nullptr;
    if (typeName.empty()) return o->getComponent<T>();
    // A component whose name matches but whose cast to T fails does not end the search.
    for (auto& c : o->components())
        if (c->typeName() == typeName)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <typename R>
Json Codec<R, std::enable_if_t<Describable<R>>>::toJson(const R& v) {
    static RecordFields<R> f = [] { RecordFields<R> r; R::describe(r); return r; }();
    Json j = Json::object();
    for (auto& fi : f.fields()) j[fi.name] = fi.get(&v);
    return j;
}

template <typename R>
void Codec<R, std::enable_if_t<Describable<R>>>::fromJson(R& v, const Json& j, ValueContext& c) {
    static RecordFields<R> f = [] { RecordFields<R> r; R::describe(r); return r; }();
    if (!j.is_object()) throw SchemaError(c.jsonPath, "expected a record (JSON object)");
    std::string base = c.jsonPath;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* fi = f.find(it.key());
        if (!fi) throw SchemaError(base + "." + it.key(), "unknown field '" + it.key() + "'");
        c.jsonPath = base + "." + it.key();
        fi->set(&v, it.value(), c);
    }
    // Restores the caller's path for its next value; after a throw it still names the failing
    // field.
    c.jsonPath = base;
}

template <typename R>
void Codec<R, std::enable_if_t<Describable<R>>>::remap(R& v, const CloneMap& m) {
    static RecordFields<R> f = [] { RecordFields<R> r; R::describe(r); return r; }();
    R src = v;
    for (auto& fi : f.fields()) fi.copy(&v, &src, m);
}

template <typename R>
const char* RecordFields<R>::storeName(const std::string& n) {
    // Field names live as long as the program; Ref keeps a plain pointer to its own.
    static std::vector<std::unique_ptr<std::string>> names;
    // Each string has its own heap block, so returned pointers survive growth of the vector, which
    // would move short strings held directly.
    names.push_back(std::make_unique<std::string>(n));
    return names.back()->c_str();
}

}  // namespace glom
