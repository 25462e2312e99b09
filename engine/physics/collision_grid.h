#pragma once
// A uniform grid over the ground plane (X and Z) of every solid collision object, for the casts,
// sweeps and contact tests made between steps. Bullet's broadphase tree answers them too, but in
// a level of twenty thousand static objects its walk costs more than the exact shape tests: a
// creature's four-unit ground ray visits hundreds of tree nodes to find three objects. Each
// entry holds its shape's own bounds, not the broadphase's grown ones, so a controller resting a
// skin's width above the ground does not even reach the ground's shape test while it walks.
// Statics are binned when they arrive or move (rarely); bodies and controllers after each step
// and each move. Triggers are left out: no cast or sweep ever stops on one. A static that turns
// into a trigger (thousands at once when a category of pick-ups unlocks) is only marked buried:
// queries pass over it and drop it from the cells they walk, so the flip itself touches one entry
// instead of every cell list the static lies in. Not for game code.
#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace glom {

// A callable passed down for the length of one call, without a copy: a query's callbacks capture
// half a dozen references, which a std::function would put on the heap at every cast.
template <class Signature>
class CallbackRef;
template <class R, class... Args>
class CallbackRef<R(Args...)> {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CallbackRef>>>
    CallbackRef(F&& f)  // NOLINT: converts from any callable, as std::function does
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))), call_([](void* o, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

class CollisionGrid {
public:
    // Brings the object's entry up to date: present while it is solid and in the broadphase,
    // binned by its broadphase bounds.
    void sync(btCollisionObject& o);
    void remove(btCollisionObject& o);
    // Starts fetching the object's entry, for a pass about to sync many.
    void prefetch(const btCollisionObject& o) const {
        const int id = o.getUserIndex2();
        if (id >= 0 && static_cast<std::size_t>(id) < entries_.size())
            __builtin_prefetch(&entries_[static_cast<std::size_t>(id)]);
    }
    // Re-bins everything that can move (after a step moved bodies and controllers).
    void syncMovers();
    std::size_t size() const { return entries_.size() - free_.size(); }

    // Every entry whose bounds the segment from `a` to `b` crosses before the fraction `limit()`
    // (read again after each visit, so a hit shortens the rest of the walk), nearer cells first.
    // `visit` returns false to stop.
    void ray(const btVector3& a, const btVector3& b, CallbackRef<float()> limit, CallbackRef<bool(btCollisionObject&)> visit);
    // Every entry that the moving shape (bounds `shapeLo`, `shapeHi` around its origin) comes
    // within `reach` of, by bounds, as its origin goes from `a` to `b` before `limit()`.
    void sweep(const btVector3& a, const btVector3& b, const btVector3& shapeLo, const btVector3& shapeHi, float reach,
               CallbackRef<float()> limit, CallbackRef<bool(btCollisionObject&)> visit);
    // Every entry whose bounds come within `reach` of the box.
    void box(const btVector3& lo, const btVector3& hi, float reach, CallbackRef<bool(btCollisionObject&)> visit);
    // The cells' size and where cell (0, 0) starts, for tests; 0 before the first query.
    float cellSize() const { return nx_ > 0 ? cell_ : 0.f; }
    btVector3 origin() const { return btVector3(originX_, 0, originZ_); }

private:
    static constexpr int kLoose = -1;
    // One cache line each: a query meets entries in the order of its cells, scattered over the
    // whole list, and reads what it tests them by from a single line.
    struct alignas(64) Entry {
        btVector3 lo, hi;
        btCollisionObject* object = nullptr;
        std::uint32_t stamp = 0;  // the last query that met it
        bool buried = false;      // a static trigger: no query meets it
        bool dropped = false;     // buried, and taken out of some cell since
        // Cells covered, or kLoose: in the loose list (the grid is at most 1026 cells across).
        std::int16_t x0 = kLoose, z0 = 0, x1 = 0, z1 = 0;
        int moverSlot = -1;  // place in movers_, when it can move
        int looseSlot = -1;  // place in loose_, when there
    };
    static_assert(sizeof(Entry) == 64);
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> free_;
    std::vector<std::uint32_t> movers_;
    // Entries too large for the cells, outside the grid, or from before it was laid out: every
    // query tests them all.
    std::vector<std::uint32_t> loose_;
    std::vector<std::vector<std::uint32_t>> cells_;  // row by row along X
    float originX_ = 0, originZ_ = 0, cell_ = 1, inverseCell_ = 1;
    int nx_ = 0, nz_ = 0;
    std::size_t laidOutFor_ = 0;  // entries when the grid was last laid out
    std::size_t outside_ = 0;     // entries that left it since
    std::uint32_t stamp_ = 0;
    std::size_t buried_ = 0;  // entries buried now

    void bin(std::uint32_t id);
    void unbin(std::uint32_t id);
    void place(std::uint32_t id);  // bins it where its bounds say
    // Marks a static's entry buried (a mover's leaves at once).
    void bury(btCollisionObject& o);
    // Takes buried entries out of a cell a query is about to walk.
    void dropBuried(std::vector<std::uint32_t>& cell);
    // Starts fetching the entries of a cell a query is about to test, so their misses overlap.
    void prefetchEntries(const std::vector<std::uint32_t>& cell) const;
    bool binned(const Entry& e) const { return e.looseSlot >= 0 || e.x0 != kLoose; }
    // Lays the grid out again over the entries' bounds when it no longer fits them.
    void layoutIfStale();
    void layout();
    std::uint32_t nextStamp();
    bool seen(Entry& e) {
        if (e.stamp == stamp_) return true;
        e.stamp = stamp_;
        return false;
    }
    int cellX(float x) const;
    int cellZ(float z) const;
};

}  // namespace glom
