#include "engine/store/store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "engine/core/log.h"

namespace glom {

namespace {

// Written into the database header so that a foreign SQLite file is recognised as such.
constexpr std::int32_t kApplicationId = 0x476C6F6D;  // "Glom"
constexpr int kSchemaVersion = 1;
constexpr const char* kCreateSchema =
    "CREATE TABLE entries ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL CHECK (type IN (0, 1, 2)),"
    " value NOT NULL"
    ") WITHOUT ROWID";

// Checkpoint scheme. SQLite's automatic checkpoint copies the write-ahead log into the database
// every 1000 pages; that copy syncs to disk and costs ~12 ms, a visible hitch when it lands in a
// per-frame save. So the automatic checkpoint is replaced: the log is checkpointed on open, on
// close and whenever the engine calls checkpoint() at a moment a hitch does not show (a scene
// load). A session that saves changes thousands of times without such a moment would grow the
// log without bound, so past kWalFramesCap pages one passive checkpoint runs anyway — one hitch
// per ~10,000 changed saves instead of one per 1,000, and a bounded log file.
constexpr int kWalFramesCap = 10000;

enum class StoredType : int { Int = 0, Float = 1, String = 2 };

std::uint32_t floatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float floatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool sameValue(const Store::Value& a, const Store::Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case Store::Type::Int:
            return a.i == b.i;
        case Store::Type::Float:
            return floatBits(a.f) == floatBits(b.f);
        case Store::Type::String:
            return a.s == b.s;
    }
    return false;
}

// Why a file could not be used. A damaged file is moved aside and replaced; any other problem
// (the file is locked, read-only, the disk is full) leaves the file alone and the store in memory.
struct Failure {
    bool damaged = false;
    std::string reason;
};

// Only what the file says about itself is damage. A file that cannot be opened or read
// (permissions, a read-only folder where the write-ahead log cannot be made, an I/O error) may be
// a healthy store: moving it aside would lose the player's progress over a passing problem.
bool isDamageCode(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return true;
        default:
            return false;
    }
}

Failure sqliteFailure(sqlite3* db, int rc) { return Failure{isDamageCode(rc), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)}; }

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepare(sqlite3* db, const char* sql) {
        finalize();
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    void finalize() {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    sqlite3_stmt* get() const { return stmt_; }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement to completion; the first column of the first row (if any) goes to firstText.
int run(sqlite3* db, const char* sql, std::string* firstText = nullptr, long long* firstInt = nullptr) {
    Statement st;
    int rc = st.prepare(db, sql);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (first && firstText) {
            const unsigned char* t = sqlite3_column_text(st.get(), 0);
            *firstText = t ? reinterpret_cast<const char*>(t) : "";
        }
        if (first && firstInt) *firstInt = sqlite3_column_int64(st.get(), 0);
        first = false;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string localTimestamp() {
    // The real wall clock, not the game's settable clock: the name tells a person when it happened.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

std::filesystem::path withSuffix(const std::filesystem::path& p, std::string_view suffix) {
    std::filesystem::path out = p;
    out += std::string(suffix);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Impl
// ---------------------------------------------------------------------------------------------

struct Store::Impl {
    std::filesystem::path file;
    sqlite3* db = nullptr;
    Statement begin, commit, rollback, upsert, remove, removeAll;

    // The store as the game sees it: the saved state with the pending writes applied.
    std::map<std::string, Value, std::less<>> values;
    // Writes since the last save; nullopt marks a deleted key. Applied after a pending delete-all.
    std::map<std::string, std::optional<Value>, std::less<>> pending;
    bool clearAll = false;
    bool saveFailing = false;  // a failed save was logged; stay quiet until one succeeds
    // Why a store with a file runs in memory only (the file is left as it was); empty otherwise.
    std::string unusable;

    ~Impl() { closeDb(); }

    void closeDb() {
        for (Statement* st : {&begin, &commit, &rollback, &upsert, &remove, &removeAll}) st->finalize();
        sqlite3_close(db);
        db = nullptr;
    }

    void checkpointQuiet() {
        // TRUNCATE also hands the log's disk space back. BUSY means another connection is reading
        // (a second game instance): the next checkpoint will do the work.
        int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            log().warning("store: " + file.string() + ": checkpoint failed (" + sqlite3_errmsg(db) + ")");
    }

    void put(std::string_view key, Value v) {
        // An unchanged value is not a write: per-frame "store and save" calls then cost nothing.
        // Safe because `values` always equals the saved state plus `pending`.
        auto it = values.find(key);
        if (it != values.end() && sameValue(it->second, v)) return;
        std::string k(key);
        values.insert_or_assign(k, v);
        pending.insert_or_assign(std::move(k), std::move(v));
    }

    void erase(std::string_view key) {
        auto it = values.find(key);
        if (it == values.end()) return;
        pending.insert_or_assign(it->first, std::nullopt);
        values.erase(it);
    }

    void eraseAll() {
        if (values.empty()) return;
        values.clear();
        pending.clear();
        clearAll = true;
    }

    std::optional<Failure> attach(const std::filesystem::path& path);
    bool readOnly(const std::filesystem::path& path);
    std::optional<Failure> inspectSchema(bool& fresh);
    std::optional<Failure> loadRows();
    std::optional<Failure> configure(bool fresh);
    bool commitPending(std::string& error);
    int bindAndStep(Statement& st, const std::string& key, const std::optional<Value>& v);
};

// Opens the file, checks it and loads it. On failure the connection is closed again.
std::optional<Failure> Store::Impl::attach(const std::filesystem::path& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    std::optional<Failure> failure;
    if (rc != SQLITE_OK) failure = sqliteFailure(db, rc);
    if (!failure) {
        sqlite3_extended_result_codes(db, 1);
        // Another process on the same file (a second game instance) holds locks only briefly.
        sqlite3_busy_timeout(db, 200);
        bool fresh = false;
        failure = inspectSchema(fresh);
        if (!failure && !fresh) failure = loadRows();
        if (!failure && sqlite3_db_readonly(db, "main") == 1)
            failure = Failure{false, "the file is read-only"};  // keeps the loaded values
        if (!failure) failure = configure(fresh);
    }
    if (failure) closeDb();
    return failure;
}

// Reads the values of a file that cannot be written, so that the game plays on with the player's
// progress; the connection is closed again and nothing is ever written to the file. A file in
// write-ahead-log mode in a read-only folder can be read only as immutable, which misses what the
// log holds of an unclean exit; that is still better than starting from nothing.
bool Store::Impl::readOnly(const std::filesystem::path& path) {
    // As a URI: the characters that mean something in one are escaped.
    std::string uri = "file:";
    for (char c : path.string()) {
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            uri += buf;
        } else {
            uri += c;
        }
    }
    for (const std::string& u : {uri, uri + "?immutable=1"}) {
        values.clear();
        const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
        bool ok = sqlite3_open_v2(u.c_str(), &db, flags, nullptr) == SQLITE_OK;
        bool fresh = false;
        if (ok) {
            sqlite3_extended_result_codes(db, 1);
            ok = !inspectSchema(fresh) && !fresh && !loadRows();
        }
        closeDb();
        if (ok) return true;
    }
    values.clear();
    return false;
}

// Only reads: a foreign file must be moved aside exactly as it was found.
std::optional<Failure> Store::Impl::inspectSchema(bool& fresh) {
    std::string check;
    int rc = run(db, "PRAGMA quick_check", &check);
    if (rc != SQLITE_OK) return sqliteFailure(db, rc);
    if (check != "ok") return Failure{true, "integrity check failed: " + check};

    long long appId = 0, version = 0, objects = 0;
    if ((rc = run(db, "PRAGMA application_id", nullptr, &appId)) != SQLITE_OK ||
        (rc = run(db, "PRAGMA user_version", nullptr, &version)) != SQLITE_OK ||
        (rc = run(db, "SELECT count(*) FROM sqlite_master", nullptr, &objects)) != SQLITE_OK)
        return sqliteFailure(db, rc);

    if (objects == 0 && appId == 0 && version == 0) {
        fresh = true;
        return std::nullopt;
    }
    if (appId != kApplicationId) return Failure{true, "not a Glom store (foreign database)"};
    if (version != kSchemaVersion) return Failure{true, "unknown store version " + std::to_string(version)};

    std::string sql;
    rc = run(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'entries'", &sql);
    if (rc != SQLITE_OK) return sqliteFailure(db, rc);
    if (sql != kCreateSchema) return Failure{true, "wrong schema of table 'entries'"};
    return std::nullopt;
}

std::optional<Failure> Store::Impl::loadRows() {
    Statement st;
    int rc = st.prepare(db, "SELECT key, type, value FROM entries");
    if (rc != SQLITE_OK) return sqliteFailure(db, rc);
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        sqlite3_stmt* s = st.get();
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        const int type = sqlite3_column_int(s, 1);
        const int storage = sqlite3_column_type(s, 2);
        const long long n = sqlite3_column_int64(s, 2);
        Value v;
        if (type == static_cast<int>(StoredType::Int) && storage == SQLITE_INTEGER && n >= INT32_MIN && n <= INT32_MAX) {
            v.type = Type::Int;
            v.i = static_cast<std::int32_t>(n);
        } else if (type == static_cast<int>(StoredType::Float) && storage == SQLITE_INTEGER && n >= 0 && n <= UINT32_MAX) {
            v.type = Type::Float;
            v.f = floatFromBits(static_cast<std::uint32_t>(n));
        } else if (type == static_cast<int>(StoredType::String) && storage == SQLITE_TEXT) {
            v.type = Type::String;
            v.s.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                       static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
        } else {
            values.clear();
            return Failure{true, "bad value for key '" + key + "'"};
        }
        values.insert_or_assign(std::move(key), std::move(v));
    }
    if (rc != SQLITE_DONE) {
        values.clear();
        return sqliteFailure(db, rc);
    }
    return std::nullopt;
}

std::optional<Failure> Store::Impl::configure(bool fresh) {
    // WAL + synchronous=NORMAL: a commit is atomic and survives a crash of the game; only a power
    // loss can drop the last commits, never corrupt the file. Costs ~17 µs per commit instead of
    // ~200-900 µs for a synced rollback journal.
    std::string mode;
    int rc = run(db, "PRAGMA journal_mode = WAL", &mode);
    if (rc != SQLITE_OK) return sqliteFailure(db, rc);
    if (mode != "wal") log().warning("store: " + file.string() + ": journal mode is " + mode + ", not wal");
    if ((rc = run(db, "PRAGMA synchronous = NORMAL")) != SQLITE_OK) return sqliteFailure(db, rc);

    // See kWalFramesCap for why SQLite's own checkpoint is replaced by this hook.
    sqlite3_wal_hook(
        db,
        [](void*, sqlite3* conn, const char* name, int frames) {
            if (frames >= kWalFramesCap) sqlite3_wal_checkpoint_v2(conn, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            return SQLITE_OK;
        },
        nullptr);

    if (fresh) {
        const std::string create = "BEGIN; " + std::string(kCreateSchema) +
                                   "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                                   "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
        rc = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return sqliteFailure(db, rc);
    }

    if ((rc = begin.prepare(db, "BEGIN IMMEDIATE")) != SQLITE_OK || (rc = commit.prepare(db, "COMMIT")) != SQLITE_OK ||
        (rc = rollback.prepare(db, "ROLLBACK")) != SQLITE_OK ||
        (rc = upsert.prepare(db, "INSERT OR REPLACE INTO entries (key, type, value) VALUES (?1, ?2, ?3)")) != SQLITE_OK ||
        (rc = remove.prepare(db, "DELETE FROM entries WHERE key = ?1")) != SQLITE_OK ||
        (rc = removeAll.prepare(db, "DELETE FROM entries")) != SQLITE_OK)
        return sqliteFailure(db, rc);
    return std::nullopt;
}

int Store::Impl::bindAndStep(Statement& st, const std::string& key, const std::optional<Value>& v) {
    sqlite3_stmt* s = st.get();
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (v) {
        switch (v->type) {
            case Type::Int:
                sqlite3_bind_int(s, 2, static_cast<int>(StoredType::Int));
                sqlite3_bind_int64(s, 3, v->i);
                break;
            case Type::Float:
                // The bits, not a REAL: SQLite turns a NaN into NULL and may store -0.0 as integer 0.
                sqlite3_bind_int(s, 2, static_cast<int>(StoredType::Float));
                sqlite3_bind_int64(s, 3, floatBits(v->f));
                break;
            case Type::String:
                sqlite3_bind_int(s, 2, static_cast<int>(StoredType::String));
                sqlite3_bind_text(s, 3, v->s.data(), static_cast<int>(v->s.size()), SQLITE_STATIC);
                break;
        }
    }
    int rc = sqlite3_step(s);
    st.reset();
    return rc;
}

bool Store::Impl::commitPending(std::string& error) {
    auto step = [&](Statement& st) {
        int rc = sqlite3_step(st.get());
        st.reset();
        return rc;
    };
    int rc = step(begin);
    if (rc == SQLITE_DONE && clearAll) rc = step(removeAll);
    for (auto it = pending.begin(); rc == SQLITE_DONE && it != pending.end(); ++it)
        rc = bindAndStep(it->second ? upsert : remove, it->first, it->second);
    if (rc == SQLITE_DONE) rc = step(commit);
    if (rc == SQLITE_DONE) return true;

    error = sqlite3_errmsg(db);
    if (!sqlite3_get_autocommit(db)) step(rollback);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

namespace {

// Renames the file (and its write-ahead log and shared-memory index, which belong to it) to
// <file>.damaged-<timestamp>[-n]. Returns the new name, or an error text.
bool moveAside(const std::filesystem::path& file, std::filesystem::path& target, std::string& error) {
    const std::string stamp = ".damaged-" + localTimestamp();
    target = withSuffix(file, stamp);
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(target, ec) || std::filesystem::exists(withSuffix(target, "-wal"), ec); ++n)
        target = withSuffix(file, stamp + "-" + std::to_string(n));

    std::filesystem::rename(file, target, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const char* side : {"-wal", "-shm"}) {
        const std::filesystem::path from = withSuffix(file, side);
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, withSuffix(target, side), ec);
    }
    return true;
}

}  // namespace

Store::Store(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Store> Store::open(const std::filesystem::path& file) {
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    const std::string name = file.string();

    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        impl->unusable = "cannot create its folder (" + ec.message() + ")";
        log().error("store: " + name + ": " + impl->unusable + "; keeping the store in memory only, nothing will be saved");
        return std::unique_ptr<Store>(new Store(std::move(impl)));
    }
    const bool existed = std::filesystem::exists(file, ec);

    std::optional<Failure> failure = impl->attach(file);
    if (failure && failure->damaged) {
        std::filesystem::path target;
        std::string moveError;
        if (moveAside(file, target, moveError)) {
            log().error("store: " + name + ": " + failure->reason + "; moved aside to " + target.string() +
                        ", starting with an empty store");
            failure = impl->attach(file);
        } else {
            impl->unusable = failure->reason + "; cannot move it aside (" + moveError + ")";
            log().error("store: " + name + ": " + impl->unusable + "; keeping the store in memory only, nothing will be saved");
            failure.reset();  // reported; the store already has no connection
        }
    }
    if (failure) {
        // Not damage: the file stays exactly as it is, and is never written over by this run.
        impl->unusable = failure->reason;
        if (!existed) {
            impl->unusable = "cannot create the file (" + failure->reason + ")";
            std::filesystem::remove(file, ec);  // an empty file SQLite may have left
        } else if (impl->readOnly(file)) {
            impl->unusable = "cannot be written (" + failure->reason + ")";
            log().error("store: " + name + ": " + impl->unusable + "; playing on with its " +
                        std::to_string(impl->values.size()) + " saved values in memory, nothing will be saved");
            return std::unique_ptr<Store>(new Store(std::move(impl)));
        } else {
            impl->unusable = "cannot be opened (" + failure->reason + ")";
        }
        log().error("store: " + name + ": " + impl->unusable +
                    "; the file is left as it is, keeping the store in memory only, nothing will be saved");
    }
    if (impl->db) impl->checkpointQuiet();
    return std::unique_ptr<Store>(new Store(std::move(impl)));
}

std::unique_ptr<Store> Store::inMemory() { return std::unique_ptr<Store>(new Store(std::make_unique<Impl>())); }

std::filesystem::path Store::defaultDataDir() {
    // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "glom";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share" / "glom";
    return "glom-data";
}

Store::~Store() {
    save();
    checkpoint();
}

// ---------------------------------------------------------------------------------------------
// Reads and writes
// ---------------------------------------------------------------------------------------------

std::int32_t Store::getInt(std::string_view key, std::int32_t def) const {
    auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.type == Type::Int ? it->second.i : def;
}

float Store::getFloat(std::string_view key, float def) const {
    auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.type == Type::Float ? it->second.f : def;
}

std::string Store::getString(std::string_view key, std::string_view def) const {
    auto it = impl_->values.find(key);
    return it != impl_->values.end() && it->second.type == Type::String ? it->second.s : std::string(def);
}

std::optional<Store::Value> Store::get(std::string_view key) const {
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return std::nullopt;
    return it->second;
}

bool Store::has(std::string_view key) const { return impl_->values.find(key) != impl_->values.end(); }

void Store::setInt(std::string_view key, std::int32_t v) { impl_->put(key, Value{Type::Int, v, 0, {}}); }

void Store::setFloat(std::string_view key, float v) { impl_->put(key, Value{Type::Float, 0, v, {}}); }

void Store::setString(std::string_view key, std::string_view v) { impl_->put(key, Value{Type::String, 0, 0, std::string(v)}); }

void Store::deleteKey(std::string_view key) { impl_->erase(key); }

void Store::deleteAll() { impl_->eraseAll(); }

bool Store::dirty() const { return impl_->clearAll || !impl_->pending.empty(); }

bool Store::save(std::string* error) {
    Impl& d = *impl_;
    if (!d.db && !d.file.empty()) {
        // A store meant to have a file but running in memory: nothing ever reaches the file.
        d.pending.clear();
        d.clearAll = false;
        if (error) *error = "store: " + d.file.string() + ": not saved: " + d.unusable;
        return false;
    }
    if (!dirty()) return true;
    if (d.db) {
        std::string why;
        if (!d.commitPending(why)) {
            if (!d.saveFailing)
                log().error("store: " + d.file.string() + ": save failed (" + why + "); the changes stay pending");
            d.saveFailing = true;
            if (error) *error = "store: " + d.file.string() + ": save failed (" + why + "); the changes stay pending";
            return false;
        }
        d.saveFailing = false;
    }
    d.pending.clear();
    d.clearAll = false;
    return true;
}

void Store::checkpoint() {
    if (impl_->db) impl_->checkpointQuiet();
}

const std::filesystem::path& Store::file() const { return impl_->file; }

bool Store::persistent() const { return impl_->db != nullptr; }

}  // namespace glom
