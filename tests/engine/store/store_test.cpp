/*
 * Checks a key-value store kept in an SQLite file: what its reads and writes return, what reaches
 * the file and when, and what is left after damage, lock conflicts, missing permissions or a
 * killed process. Tests of the file write through one Store and then open the same path again,
 * because a store's own reads also show changes that are not saved yet. The fixture gives each
 * test a fresh temporary folder and an empty log, and the log is read back to check that a problem
 * is reported once. Tests that kill or restrict a process do so in a forked child, while the
 * parent waits for it and judges the file.
 */
#include "engine/store/store.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/core/log.h"

namespace glom {
namespace {

namespace fs = std::filesystem;

std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on a file with plain SQLite, to build files the store did not write.
void sqliteExec(const fs::path& p, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// Counts over all lines the log still holds, so a test clears the log just before the step it
// wants to judge.
std::size_t errorLinesMentioning(std::string_view text) {
    std::size_t n = 0;
    for (const Log::Line& l : log().lines())
        if (l.level == Log::Level::Error && l.text.find(text) != std::string::npos) ++n;
    return n;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/glom-store-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The two folders in between are not created here, so a test that opens file_ directly
        // also checks that the store creates its own path.
        file_ = dir_ / "nested" / "folder" / Store::kFileName;
        log().clear();
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Lists the files set aside in the store's folder, without the -wal and -shm files SQLite
    // keeps beside a database, so that one damaged store counts as one copy. The folder must
    // exist, or the iterator throws.
    std::vector<fs::path> damagedCopies() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(file_.parent_path()))
            if (e.path().filename().string().starts_with(std::string(Store::kFileName) + ".damaged-") &&
                !e.path().string().ends_with("-wal") && !e.path().string().ends_with("-shm"))
                out.push_back(e.path());
        return out;
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(StoreTest, ValuesRoundTripAcrossReopen) {
    const float nanWithPayload = [] {
        std::uint32_t bits = 0x7fc12345u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }();
    // Values that a detour through text or a careless conversion would change: a negative zero,
    // the smallest subnormal, the largest finite float, a NaN with extra bits, infinity and a
    // product with rounding error.
    const std::vector<float> floats = {
        0.1f, -0.0f, 1e-45f, 3.4028235e38f, nanWithPayload, std::numeric_limits<float>::infinity(), 0.05f * 3};
    // The explicit length keeps the "b"; built from the literal alone, the string would end at the
    // zero byte.
    const std::string withNul("a\0b", 3);
    {
        auto s = Store::open(file_);
        ASSERT_TRUE(s->persistent());
        EXPECT_EQ(s->file(), file_);
        s->setInt("Coins", 42);
        s->setInt("coins", -7);  // another key: letter case counts
        s->setInt("min", std::numeric_limits<std::int32_t>::min());
        s->setInt("max", std::numeric_limits<std::int32_t>::max());
        for (std::size_t i = 0; i < floats.size(); ++i) s->setFloat("f" + std::to_string(i), floats[i]);
        s->setString("Invest1Timer", "6/30/2024 2:05:09 PM");
        s->setString("empty", "");
        s->setString("bytes", withNul);
        s->setString("utf8", "Grüße 午後");
        s->save();
        EXPECT_FALSE(s->dirty());
    }
    auto s = Store::open(file_);
    EXPECT_EQ(s->getInt("Coins"), 42);
    EXPECT_EQ(s->getInt("coins"), -7);
    EXPECT_FALSE(s->has("COINS"));
    EXPECT_EQ(s->getInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(s->getInt("max"), std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(bitsOf(s->getFloat("f" + std::to_string(i))), bitsOf(floats[i])) << i;
    EXPECT_EQ(s->getString("Invest1Timer"), "6/30/2024 2:05:09 PM");
    EXPECT_TRUE(s->has("empty"));
    // An empty string is a stored value, so the default must not take its place.
    EXPECT_EQ(s->getString("empty", "default"), "");
    EXPECT_EQ(s->getString("bytes"), withNul);
    EXPECT_EQ(s->getString("utf8"), "Grüße 午後");

    const auto v = s->get("Coins");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, Store::Type::Int);
    EXPECT_EQ(v->i, 42);
    EXPECT_EQ(s->get("f0")->type, Store::Type::Float);
    EXPECT_EQ(s->get("utf8")->type, Store::Type::String);
    EXPECT_FALSE(s->get("missing"));
    EXPECT_EQ(errorLinesMentioning(""), 0u);
}

TEST_F(StoreTest, ReadOfAnotherTypeGivesTheDefault) {
    auto s = Store::inMemory();
    s->setInt("i", 5);
    s->setFloat("f", 2.5f);
    s->setString("s", "text");
    EXPECT_EQ(s->getFloat("i", 9.f), 9.f);
    EXPECT_EQ(s->getString("i", "d"), "d");
    EXPECT_EQ(s->getInt("f", 3), 3);
    EXPECT_EQ(s->getInt("s", 4), 4);
    EXPECT_EQ(s->getFloat("missing", 1.5f), 1.5f);
    EXPECT_EQ(s->getInt("missing"), 0);
    EXPECT_TRUE(s->has("i"));

    // Writing another type replaces the value and its type.
    s->setFloat("i", 0.25f);
    // The key now holds a float, so the integer read falls back to its default; the old 5 must not
    // show through.
    EXPECT_EQ(s->getInt("i", -1), -1);
    EXPECT_EQ(s->getFloat("i"), 0.25f);
    EXPECT_FALSE(s->persistent());
    EXPECT_TRUE(s->file().empty());
}

TEST_F(StoreTest, DeletesReachTheFile) {
    {
        auto s = Store::open(file_);
        s->setInt("a", 1);
        s->setInt("b", 2);
        s->setString("Invest2Timer", "x");
        // Saved first, so the delete that follows has to remove a row from the file and not merely
        // drop a pending write.
        s->save();
        s->deleteKey("Invest2Timer");
        EXPECT_FALSE(s->has("Invest2Timer"));  // visible before the save
        s->save();
    }
    {
        auto s = Store::open(file_);
        EXPECT_FALSE(s->has("Invest2Timer"));
        EXPECT_EQ(s->getInt("a"), 1);
        // Delete all, then new writes in the same save: the new keys must survive the delete.
        s->deleteAll();
        EXPECT_FALSE(s->has("a"));
        // "b" was in the file with 2 and "c" is new, so both an overwritten and a fresh key are
        // tried after the delete.
        s->setInt("b", 20);
        s->setInt("c", 3);
        s->save();
    }
    {
        auto s = Store::open(file_);
        EXPECT_FALSE(s->has("a"));
        EXPECT_EQ(s->getInt("b"), 20);
        EXPECT_EQ(s->getInt("c"), 3);
        s->deleteAll();  // no save: the destructor commits it (clean quit)
    }
    auto s = Store::open(file_);
    for (const char* key : {"a", "b", "c"}) EXPECT_FALSE(s->has(key)) << key;
    EXPECT_EQ(s->getInt("levelReached", 1), 1);
}

TEST_F(StoreTest, WritesReachTheFileOnlyOnSave) {
    auto writer = Store::open(file_);
    writer->setInt("Coins", 10);
    EXPECT_TRUE(writer->dirty());
    EXPECT_EQ(writer->getInt("Coins"), 10);  // reads see pending writes
    // A second store on the same path sees only what has been committed, which makes it the probe
    // for the file's state while writer stays open.
    EXPECT_FALSE(Store::open(file_)->has("Coins"));

    writer->save();
    EXPECT_FALSE(writer->dirty());
    EXPECT_EQ(Store::open(file_)->getInt("Coins"), 10);

    // Storing the value already held is not a change.
    writer->setInt("Coins", 10);
    // Deleting a key that does not exist changes nothing either, so neither call may mark the
    // store dirty.
    writer->deleteKey("never-written");
    EXPECT_FALSE(writer->dirty());
    // But a change and its undo before the save still leave the saved value in place.
    writer->setInt("Coins", 11);
    // The value goes from 10 to 11 and back with no save between, so the file must still end at 10
    // and not at the 11 in the middle.
    writer->setInt("Coins", 10);
    writer->save();
    EXPECT_EQ(Store::open(file_)->getInt("Coins"), 10);
}

TEST_F(StoreTest, DamagedFileIsMovedAsideKeptAndReplaced) {
    // Each make function leaves a broken or foreign file at the given path, and the loop then
    // expects the same recovery for all of them.
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"garbage bytes", [](const fs::path& p) { writeBytes(p, std::string(5000, '\x5a') + "not a database at all"); }},
        {"torn database page",
         [](const fs::path& p) {
             {
                 // The inner scope closes the store before the bytes are read: the destructor
                 // commits the pending keys and brings them into the database file. 400 values of
                 // 100 bytes need at least 40,000 bytes, well over the three pages checked below.
                 auto s = Store::open(p);
                 for (int i = 0; i < 400; ++i) s->setString("key" + std::to_string(i), std::string(100, 'v'));
             }
             std::string bytes = readBytes(p);
             ASSERT_GT(bytes.size(), 3 * 4096u);
             // Overwrites bytes 4104 to 12287, that is the second page after its first 8 bytes and
             // the whole third page. The first page with SQLite's file header stays intact, so the
             // header alone does not reveal the damage.
             for (std::size_t i = 4096 + 8; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(i * 7);
             writeBytes(p, bytes);
         }},
        {"truncated to a page and a half",
         [](const fs::path& p) {
             {
                 auto s = Store::open(p);
                 for (int i = 0; i < 400; ++i) s->setString("key" + std::to_string(i), std::string(100, 'v'));
             }
             std::string bytes = readBytes(p);
             ASSERT_GT(bytes.size(), 3 * 4096u);
             // Leaves 6144 bytes: the whole first page and half of the second.
             writeBytes(p, bytes.substr(0, 4096 + 2048));
         }},
        {"zero-filled", [](const fs::path& p) { writeBytes(p, std::string(16384, '\0')); }},
        {"foreign database",
         [](const fs::path& p) { sqliteExec(p, "CREATE TABLE prefs(k TEXT, v TEXT); INSERT INTO prefs VALUES('a','b');"); }},
        {"bad row",
         [](const fs::path& p) {
             { Store::open(p)->setInt("ok", 1); }
             // The database itself stays valid; only this row's content is wrong, with text beside
             // a 0. The whole file is still set aside, which is why the good key "ok" is expected
             // to be gone as well.
             sqliteExec(p, "INSERT INTO entries VALUES('Coins', 0, 'many');");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies from the previous case would otherwise be counted with this one's.
        fs::remove_all(file_.parent_path());
        fs::create_directories(file_.parent_path());
        c.make(file_);
        // Has to be read before the open, which moves the file away and puts a new one in its
        // place.
        const std::string original = readBytes(file_);
        log().clear();

        auto s = Store::open(file_);
        EXPECT_TRUE(s->persistent());
        EXPECT_FALSE(s->has("ok"));
        EXPECT_FALSE(s->has("Coins"));

        const auto copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readBytes(copies[0]), original);
        // The copy's path begins with the file's own path, so a single line naming the copy meets
        // both counts, and a second error line naming either would fail the first.
        EXPECT_EQ(errorLinesMentioning(file_.string()), 1u);
        EXPECT_EQ(errorLinesMentioning(copies[0].string()), 1u);

        s->setInt("Coins", 3);
        s->save();
        // Closes the replacement, so the next open reads it from the file and shows that it is a
        // sound store that is not set aside in turn.
        s.reset();
        EXPECT_EQ(Store::open(file_)->getInt("Coins"), 3);
        EXPECT_EQ(damagedCopies().size(), 1u);
    }
}

TEST_F(StoreTest, SecondDamageKeepsBothCopies) {
    fs::create_directories(file_.parent_path());
    writeBytes(file_, "junk 1");
    Store::open(file_).reset();
    // This overwrites the replacement store made by the first recovery, so the same path is
    // damaged twice within moments and the second copy's name must not collide with the first.
    writeBytes(file_, "junk 2");
    Store::open(file_).reset();
    const auto copies = damagedCopies();
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::string> contents = {readBytes(copies[0]), readBytes(copies[1])};
    // Directory iteration has no defined order, so the contents are sorted before they are
    // compared.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"junk 1", "junk 2"}));
}

TEST_F(StoreTest, UnusableLocationFallsBackToMemory) {
    // A regular file where a folder should be: nothing can be created below it.
    writeBytes(dir_ / "blocker", "x");
    const fs::path file = dir_ / "blocker" / "sub" / Store::kFileName;
    auto s = Store::open(file);
    EXPECT_FALSE(s->persistent());
    EXPECT_EQ(errorLinesMentioning(file.string()), 1u);
    s->setInt("Coins", 4);
    // With no file behind it, the store still accepts the save and counts the change as settled,
    // so dirty() turns false and the value stays readable.
    s->save();
    EXPECT_EQ(s->getInt("Coins"), 4);
    EXPECT_FALSE(s->dirty());
    EXPECT_EQ(readBytes(dir_ / "blocker"), "x");
}

TEST_F(StoreTest, SavesLeaveCheckpointsToCheckpointAndClose) {
    // SQLite's automatic checkpoint would copy the log into the database during one save in
    // ~1000 (a ~12 ms frame hitch); here the log grows past that point and is copied only on
    // checkpoint(), on close, or once it reaches the size cap.
    const fs::path wal = fs::path(file_.string() + "-wal");
    // In SQLite's log each changed page is stored as one frame, a 24-byte header followed by the
    // page, here 4120 bytes in all.
    constexpr std::uintmax_t kFrame = 4096 + 24;
    auto s = Store::open(file_);
    int n = 0;
    for (; n < 1500; ++n) {
        s->setInt("TotalSizeGained", n);
        s->save();
    }
    // Every save changes a value and so adds at least one frame. With automatic checkpoints the
    // log would be reused from its start after about 1000 frames and would not grow to 1200.
    EXPECT_GT(fs::file_size(wal), 1200 * kFrame);
    s->checkpoint();
    // The checkpoint must also cut the log to nothing, not just copy it, or the file would keep
    // its size.
    EXPECT_EQ(fs::file_size(wal), 0u);
    EXPECT_EQ(Store::open(file_)->getInt("TotalSizeGained"), n - 1);

    // n carries on from 1500, so 10,500 more saves follow. That is more than the 10,100 frames
    // allowed below, so the test passes only if the log starts over at its cap on the way.
    for (; n < 1500 + 10500; ++n) {
        s->setInt("TotalSizeGained", n);
        s->save();
    }
    EXPECT_LT(fs::file_size(wal), 10100 * kFrame);
    s.reset();
    // SQLite normally deletes the log when the last connection closes; an empty one left behind is
    // accepted too.
    EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0u);
    EXPECT_EQ(Store::open(file_)->getInt("TotalSizeGained"), n - 1);
}

TEST_F(StoreTest, FailedSaveKeepsChangesPending) {
    auto s = Store::open(file_);
    s->setInt("Coins", 1);
    s->save();

    // Another connection (a second game instance) holds the write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so each
    // save below meets a locked database.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    log().clear();
    s->setInt("Coins", 2);
    // The delete sits between two writes of the same key, so the pending changes must keep their
    // order: 2 is dropped and 3 survives, both in memory now and in the file later.
    s->deleteAll();
    s->setInt("Coins", 3);
    s->save();
    s->save();
    EXPECT_TRUE(s->dirty());
    EXPECT_EQ(s->getInt("Coins"), 3);
    EXPECT_EQ(errorLinesMentioning(file_.string()), 1u);  // once, not once per frame

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // With the lock released, the same pending changes go through without being set again.
    s->save();
    EXPECT_FALSE(s->dirty());
    EXPECT_EQ(Store::open(file_)->getInt("Coins"), 3);
}

TEST_F(StoreTest, DefaultDataDirFollowsXdg) {
    struct Env {
        const char* name;
        // Empty when the variable was not set at all, which the restore has to tell apart from a
        // variable set to an empty text.
        std::optional<std::string> old;
    };
    std::vector<Env> saved;
    for (const char* n : {"XDG_DATA_HOME", "HOME"}) {
        const char* v = std::getenv(n);
        saved.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
    setenv("HOME", "/home/player", 1);
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(Store::defaultDataDir(), fs::path("/data/xdg/glom"));
    // A relative path does not count, so the lookup falls back to the folder under HOME, just as
    // when the variable is unset.
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(Store::defaultDataDir(), fs::path("/home/player/.local/share/glom"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Store::defaultDataDir(), fs::path("/home/player/.local/share/glom"));
    // The environment belongs to the whole process, so it is put back for later tests. The checks
    // above are EXPECTs, which do not leave the function, so this runs even after one of them
    // fails.
    for (const Env& e : saved) {
        if (e.old)
            setenv(e.name, e.old->c_str(), 1);
        else
            unsetenv(e.name);
    }
}

// ---------------------------------------------------------------------------------------------
// Crash safety: a child process writes and dies without any clean-up.
// ---------------------------------------------------------------------------------------------

void noCoreDumps() {
    // Called in the child just before abort(), so the limit does not touch the test process;
    // without it, abort() could leave a core file behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

TEST_F(StoreTest, SavedValuesSurviveAProcessThatDies) {
    struct Case {
        const char* how;
        void (*die)();
    };
    const Case cases[] = {
        {"_exit", [] { _exit(0); }},
        {"abort",
         [] {
             noCoreDumps();
             std::abort();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        fs::remove_all(file_.parent_path());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child must never return into the test framework, or two processes would go on
        // running the tests; both die functions end it here.
        if (pid == 0) {
            auto* s = Store::open(file_).release();  // never destroyed: no closing commit or checkpoint
            s->setInt("Coins", 77);
            s->setString("Invest3Timer", "12/31/2024 11:00:00 PM");
            s->save();
            s->setInt("Coins", 78);  // pending only
            s->setInt("unsaved", 1);
            c.die();
        }
        int status = 0;
        // Waiting first makes sure the child is gone, and its locks with it, before the file is
        // opened.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        log().clear();
        auto s = Store::open(file_);
        // 77 is the last saved value; 78 was only pending when the process died and must not
        // appear.
        EXPECT_EQ(s->getInt("Coins"), 77);
        EXPECT_EQ(s->getString("Invest3Timer"), "12/31/2024 11:00:00 PM");
        EXPECT_FALSE(s->has("unsaved"));
        EXPECT_EQ(errorLinesMentioning(""), 0u);
    }
}

TEST_F(StoreTest, KillDuringSavesLeavesOneWholeSave) {
    // Three keys always change together; a kill at any moment must leave them equal.
    for (int delayUs : {0, 300, 1100, 2900, 7300}) {
        SCOPED_TRACE(delayUs);
        fs::remove_all(file_.parent_path());
        // The child writes one byte into this pipe after its first save, so the delay starts from
        // a file known to hold at least n = 1.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            auto* s = Store::open(file_).release();
            // Runs until the parent's SIGKILL; nothing in the child ends this loop.
            for (int n = 1;; ++n) {
                // If the delete and the three writes were not one transaction, a kill between them
                // would leave keys missing, and the comparison below would fail.
                if (n % 50 == 0) s->deleteAll();  // delete and re-insert in one save
                s->setInt("a", n);
                s->setString("s", std::to_string(n));
                s->setFloat("f", static_cast<float>(n));
                s->save();
                if (n == 1) (void)!write(ready[1], "x", 1);
            }
        }
        // The parent drops its own write end, so if the child dies before it signals, read()
        // returns 0 and the assertion fails instead of blocking forever.
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // The differing delays let the kill fall at different points of the save loop.
        usleep(static_cast<useconds_t>(delayUs));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Confirms that the child was still saving when the signal ended it and had not stopped by
        // itself.
        ASSERT_TRUE(WIFSIGNALED(status));

        log().clear();
        auto s = Store::open(file_);
        const std::int32_t n = s->getInt("a");
        EXPECT_GE(n, 1);
        // The integer key tells which save survived; the text and the float must come from that
        // same save.
        EXPECT_EQ(s->getString("s"), std::to_string(n));
        EXPECT_EQ(s->getFloat("f"), static_cast<float>(n));
        EXPECT_EQ(errorLinesMentioning(""), 0u);
        // An interrupted save is ordinary recovery for the database and must not be treated as
        // damage.
        EXPECT_TRUE(damagedCopies().empty());
    }
}

// A store file that cannot be opened or written is never taken for damage: it is left exactly
// as it was, the game says so, plays on with what it could read, and no save claims success.
// Permissions are checked by a child process without root's rights (root reads everything).
TEST_F(StoreTest, AFileThatCannotBeUsedIsLeftAloneAndNoSaveSucceeds) {
    struct Case {
        const char* what;
        bool withFile;
        fs::perms folder, file;
        bool valuesRead;  // the saved value is there to play with
        const char* logSays;
    };
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                         fs::perms::others_read | fs::perms::others_write;
    const fs::perms ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // On a folder the execute bits allow entering it. Without the write bits no file can be
    // created inside, and that includes the files SQLite needs beside the database.
    const fs::perms rx = ro | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    const Case cases[] = {
        {"unreadable file", true, fs::perms::all, fs::perms::none, false, "the file is left as it is"},
        {"read-only file", true, fs::perms::all, ro, true, "cannot be written"},
        {"read-only folder", true, rx, rw, true, "cannot be written"},
        {"no file yet in a read-only folder", false, rx, rw, false, "cannot create the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(file_.parent_path());
        fs::create_directories(file_.parent_path());
        // mkdtemp gives its folder to the owner alone, so every level from the store's folder up
        // to dir_ is opened; otherwise the child without root's rights could not even reach the
        // file.
        for (fs::path p = file_.parent_path(); p != dir_.parent_path(); p = p.parent_path()) fs::permissions(p, fs::perms::all);
        if (c.withFile) {
            auto s = Store::open(file_);
            s->setInt("Coins", 7);
            ASSERT_TRUE(s->save());
        }
        // Read after the store above is closed and before the rights are taken away, so it is the
        // exact content the child must leave untouched.
        const std::string before = c.withFile ? readBytes(file_) : "";
        if (c.withFile) fs::permissions(file_, c.file);
        fs::permissions(file_.parent_path(), c.folder);

        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Under root the child gives up its rights, the group first, because after setuid it
            // may no longer change its group. If that fails, status 100 reports it.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
            log().setEcho(false);
            log().clear();
            auto s = Store::open(file_);
            // Each failed check sets its own bit, and the exit status carries them to the parent:
            // 6, for example, means the values were wrong and a save claimed success.
            int bad = 0;
            if (s->persistent()) bad |= 1;
            if ((s->getInt("Coins") == 7) != c.valuesRead) bad |= 2;
            s->setInt("Coins", 8);
            std::string why;
            // The first save has to fail and give a reason that names the file; the second has to
            // fail as well, now without a place for the reason.
            if (s->save(&why) || why.find(file_.string()) == std::string::npos) bad |= 4;
            if (s->save()) bad |= 4;
            // Exactly one such line is expected, although the open and two failed saves each had
            // the chance to log it.
            if (errorLinesMentioning(c.logSays) != 1) bad |= 8;
            if (errorLinesMentioning("move it aside") != 0) bad |= 16;
            // _exit() runs no destructors, so the store is closed by hand; closing must not alter
            // the file either.
            s.reset();
            _exit(bad);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The rights come back before the checks, because the parent has to read the file and the
        // next round has to delete the folder.
        fs::permissions(file_.parent_path(), fs::perms::all);
        if (c.withFile) fs::permissions(file_, rw);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1 opened as if writable, 2 values wrong, 4 a save said ok, "
                                             "8 the log line missing, 16 called damage";
        EXPECT_TRUE(damagedCopies().empty());
        if (c.withFile) {
            EXPECT_EQ(readBytes(file_), before) << "the file changed";
            EXPECT_EQ(Store::open(file_)->getInt("Coins"), 7);
        } else {
            // A store that could not create its file must not leave an empty or partial one
            // behind.
            EXPECT_FALSE(fs::exists(file_));
        }
    }
}

}  // namespace
}  // namespace glom
