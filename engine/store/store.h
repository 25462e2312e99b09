#pragma once
// The persistent key-value store: player state that survives quitting the game.
//
// Keys are exact, case-sensitive strings mapping to a 32-bit integer, a 32-bit float or a string.
// Reads come from memory; writes stay pending in memory until save(), which commits all of them in
// one transaction, so a crash at any moment leaves either the previous or the new saved state.
// The store never reports an error to its caller: problems with the file are logged and the store
// carries on (with a fresh file, or in memory only).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace glom {

class Store {
public:
    enum class Type { Int, Float, String };
    struct Value {
        Type type = Type::Int;
        std::int32_t i = 0;
        float f = 0;
        std::string s;
    };

    // Opens or creates the database file, creating parent folders. A damaged file (not a
    // database, failed quick_check, foreign schema, bad rows) is renamed to
    // <file>.damaged-<timestamp> and kept; a fresh store starts in its place and the error is
    // logged naming the file. A file that cannot be opened or written (permissions, a read-only
    // folder, an I/O error) is not damage: it is left untouched, its values are read if it can be
    // read at all, and the store runs in memory without ever saving over it (logged, and save()
    // says so).
    static std::unique_ptr<Store> open(const std::filesystem::path& file);
    // A store without a file (tests, fallback).
    static std::unique_ptr<Store> inMemory();
    // $XDG_DATA_HOME/glom, else $HOME/.local/share/glom (else ./glom-data).
    static std::filesystem::path defaultDataDir();
    static constexpr const char* kFileName = "glom-store.sqlite3";

    // A key that is absent, or stored with another type, reads as the default.
    std::int32_t getInt(std::string_view key, std::int32_t def = 0) const;
    float getFloat(std::string_view key, float def = 0) const;
    std::string getString(std::string_view key, std::string_view def = "") const;
    // The stored value with its type (the console shows values whatever their type).
    std::optional<Value> get(std::string_view key) const;
    bool has(std::string_view key) const;

    // Writes take effect for reads at once and reach the file at the next save().
    void setInt(std::string_view key, std::int32_t v);
    void setFloat(std::string_view key, float v);  // bit-exact, NaN payloads and -0 included
    void setString(std::string_view key, std::string_view v);
    void deleteKey(std::string_view key);
    void deleteAll();

    // Commits every pending write in one transaction. Costs a few nanoseconds when nothing is
    // pending, so callers may save every frame. A failed commit is logged (once until a save
    // succeeds again) and the writes stay pending for the next save. False, with the reason in
    // `error`, when nothing reached the file: a failed commit, or a store whose file could not be
    // used (it runs in memory and never writes over that file).
    bool save(std::string* error = nullptr);
    bool dirty() const;
    // Copies the write-ahead log into the database file. Takes milliseconds (it syncs to disk):
    // call it where a hitch does not show, e.g. while a scene loads. open() and the destructor do it.
    void checkpoint();

    // Saves pending writes (a clean quit).
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The database file; empty for a store in memory.
    const std::filesystem::path& file() const;
    // False when the store runs in memory only (inMemory(), or no usable file).
    bool persistent() const;

private:
    struct Impl;
    explicit Store(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace glom
