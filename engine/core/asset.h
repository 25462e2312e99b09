#pragma once
// Named assets (materials, audio clips, shaders, textures) shared by the scenes that use them.
// Modules register a loader per asset type; a scene file names assets by their name, and may
// define its own (a scene's "assets" section, read by the section readers modules register).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "engine/core/schema.h"

namespace glom {

class Asset {
public:
    virtual ~Asset() = default;
    const std::string& assetName() const { return assetName_; }
    void setAssetName(std::string n) { assetName_ = std::move(n); }

private:
    std::string assetName_;
};

class Assets {
public:
    template <typename T>
    void add(const std::string& name, std::shared_ptr<T> asset) {
        asset->setAssetName(name);
        byType_[typeid(T)][name] = std::move(asset);
    }
    // The named asset, loading it through the type's loader on first use; nullptr if unknown.
    template <typename T>
    std::shared_ptr<T> find(std::string_view name) {
        auto& table = byType_[typeid(T)];
        auto it = table.find(std::string(name));
        if (it != table.end()) return std::static_pointer_cast<T>(it->second);
        auto lit = loaders_.find(typeid(T));
        if (lit == loaders_.end()) return nullptr;
        std::shared_ptr<Asset> loaded = lit->second(name);
        if (!loaded) return nullptr;
        loaded->setAssetName(std::string(name));
        table[std::string(name)] = loaded;
        return std::static_pointer_cast<T>(loaded);
    }
    template <typename T>
    void setLoader(std::function<std::shared_ptr<T>(std::string_view)> load) {
        loaders_[typeid(T)] = [load](std::string_view n) -> std::shared_ptr<Asset> { return load(n); };
    }
    template <typename T>
    void remove(std::string_view name) {
        byType_[typeid(T)].erase(std::string(name));
    }

private:
    std::unordered_map<std::type_index, std::unordered_map<std::string, std::shared_ptr<Asset>>> byType_;
    std::unordered_map<std::type_index, std::function<std::shared_ptr<Asset>(std::string_view)>> loaders_;
};

// Process-wide asset registry: assets outlive scenes (a clip is loaded once).
Assets& assets();

// An asset field names its asset; the type provides `static constexpr const char* kind`.
template <typename T>
struct Codec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
    static constexpr const char* name = "asset name";
    static Json toJson(const std::shared_ptr<T>& v);
    static void fromJson(std::shared_ptr<T>& v, const Json& j, ValueContext& c);
};

}  // namespace glom
