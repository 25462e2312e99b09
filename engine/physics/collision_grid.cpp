/*
 * Finds the collision objects that a ray, a swept shape or a box may meet, by binning their bounds
 * into a uniform grid over X and Z. Objects enter and leave through sync, bury and remove, while
 * syncMovers refreshes the non-static ones. An entry sits in the cells its bounds cover, or in a
 * loose list that queries walk first when it is too large or outside the grid. Queries lay the
 * grid out again when it no longer suits its contents, and hand candidates to a callback that
 * returns false to stop. Entries hold plain object pointers, so an object must be removed before
 * it is destroyed.
 */
#include "engine/physics/collision_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glom {

namespace {

// Entries are binned this much (in cells) wider than their bounds, so that a query whose point
// rounds to a neighbouring cell at a cell boundary still meets them.
constexpr float kPad = 1.f / 64;
// Larger entries would fill too many cell lists; they join the loose list.
constexpr int kMaxCellsPerEntry = 64;
// Entries hold their shape's own bounds (Bullet's broadphase bounds are grown by its contact
// threshold, or not, depending on how the object got there). A cast meets what its segment
// meets within this much of them: rounding only.
constexpr float kRaySlack = 1e-4f;

// Whether the segment a + t d, 0 <= t <= tmax, meets the box.
bool crosses(const btVector3& a, const btVector3& d, const btVector3& lo, const btVector3& hi, float tmax) {
    // Slab test: [t0, t1] is the part of the segment inside the slabs handled so far, and the box
    // is missed once it is empty. From 0 with d = 10, a slab from 2 to 4 gives 0.2 to 0.4, so a
    // tmax of 0.1 already rules it out.
    float t0 = 0, t1 = tmax;
    for (int k = 0; k < 3; ++k) {
        // Hardly any movement on this axis: dividing would blow up, so the start point must
        // already lie between the two faces.
        if (std::fabs(d[k]) < 1e-20f) {
            if (a[k] < lo[k] || a[k] > hi[k]) return false;
            continue;
        }
        const float inv = 1.f / d[k];
        float ta = (lo[k] - a[k]) * inv, tb = (hi[k] - a[k]) * inv;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

bool overlaps(const btVector3& alo, const btVector3& ahi, const btVector3& blo, const btVector3& bhi) {
    // Bounds that merely touch count as overlapping. Height is compared here too, since the cells
    // separate entries by X and Z alone.
    return alo.x() <= bhi.x() && blo.x() <= ahi.x() && alo.y() <= bhi.y() && blo.y() <= ahi.y() && alo.z() <= bhi.z() &&
           blo.z() <= ahi.z();
}

btVector3 grow(float by) { return btVector3(by, by, by); }

}  // namespace

// Gives -1 or nx_ for points off the grid, which callers use to tell outside from inside. The
// clamp runs on the float because converting one beyond the range of int is undefined.
int CollisionGrid::cellX(float x) const {
    return static_cast<int>(std::clamp(std::floor((x - originX_) * inverseCell_), -1.f, static_cast<float>(nx_)));
}
int CollisionGrid::cellZ(float z) const {
    return static_cast<int>(std::clamp(std::floor((z - originZ_) * inverseCell_), -1.f, static_cast<float>(nz_)));
}

// Starts a new query's mark, so that an entry listed in several cells is handled once. When the
// counter wraps to 0 the old marks are wiped, or an entry last marked long ago could pass for
// already visited.
std::uint32_t CollisionGrid::nextStamp() {
    if (++stamp_ == 0) {
        for (Entry& e : entries_) e.stamp = 0;
        stamp_ = 1;
    }
    return stamp_;
}

// --- membership --------------------------------------------------------------------------------

void CollisionGrid::sync(btCollisionObject& o) {
    // Brings the entry in line with the object's proxy, flags, shape and pose; call it after any
    // of these change. An object without a broadphase proxy leaves the grid, and one without
    // contact response is buried. Any other must have a shape, as its bounds are read below.
    btBroadphaseProxy* p = o.getBroadphaseHandle();
    const int flags = o.getCollisionFlags();
    if (!p) {
        remove(o);
        return;
    }
    if (flags & btCollisionObject::CF_NO_CONTACT_RESPONSE) {
        bury(o);
        return;
    }
    int id = o.getUserIndex2();
    // The index stored in the object is trusted only if the entry points back at the same object;
    // otherwise a freed slot is reused or a new one appended.
    if (id < 0 || static_cast<std::size_t>(id) >= entries_.size() || entries_[id].object != &o) {
        if (free_.empty()) {
            id = static_cast<int>(entries_.size());
            entries_.emplace_back();
        } else {
            id = static_cast<int>(free_.back());
            free_.pop_back();
        }
        entries_[id] = Entry{};
        entries_[id].object = &o;
        entries_[id].stamp = stamp_;
        o.setUserIndex2(id);
    }
    Entry& e = entries_[id];
    if (e.buried) {
        // Solid again: its bounds are read afresh below, and the cells that dropped it get it back.
        e.buried = false;
        --buried_;
        // Some cells may have dropped the id while others still list it. Unbinning clears the
        // rest, so that place bins it everywhere without duplicates. If no cell dropped it, the
        // existing listing still stands.
        if (e.dropped) unbin(static_cast<std::uint32_t>(id));
        e.dropped = false;
    }
    const bool moves = !(flags & btCollisionObject::CF_STATIC_OBJECT);
    if (moves && e.moverSlot < 0) {
        e.moverSlot = static_cast<int>(movers_.size());
        movers_.push_back(static_cast<std::uint32_t>(id));
    } else if (!moves && e.moverSlot >= 0) {
        // The last mover takes over the vacated slot, which keeps removal at constant cost. The
        // entry may itself be the last one, so its own slot is cleared only afterwards.
        entries_[movers_.back()].moverSlot = e.moverSlot;
        movers_[e.moverSlot] = movers_.back();
        movers_.pop_back();
        e.moverSlot = -1;
    }
    o.getCollisionShape()->getAabb(o.getWorldTransform(), e.lo, e.hi);
    place(static_cast<std::uint32_t>(id));
}

void CollisionGrid::bury(btCollisionObject& o) {
    // Hides a static entry from queries by setting a flag, without searching its cells. The ids
    // stay listed until a query passes through those cells and dropBuried erases them.
    const int id = o.getUserIndex2();
    if (id < 0 || static_cast<std::size_t>(id) >= entries_.size() || entries_[id].object != &o) return;
    Entry& e = entries_[id];
    if (e.buried) return;
    // A mover's entry is re-binned after every step: a buried one would be walked for nothing.
    if (!(o.getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) || e.moverSlot >= 0) {
        remove(o);
        return;
    }
    e.buried = true;
    ++buried_;
}

void CollisionGrid::dropBuried(std::vector<std::uint32_t>& cell) {
    // Marks what it erases as dropped, which tells sync that the entry's cell range no longer
    // matches the lists. The entry keeps that range, so unbin can still find the cells that hold
    // it.
    std::erase_if(cell, [&](std::uint32_t id) {
        Entry& e = entries_[id];
        if (!e.buried) return false;
        e.dropped = true;
        return true;
    });
}

void CollisionGrid::prefetchEntries(const std::vector<std::uint32_t>& cell) const {
    for (std::uint32_t id : cell) __builtin_prefetch(&entries_[id]);
}

void CollisionGrid::remove(btCollisionObject& o) {
    const int id = o.getUserIndex2();
    if (id < 0 || static_cast<std::size_t>(id) >= entries_.size() || entries_[id].object != &o) return;
    Entry& e = entries_[id];
    // The entry is unbinned before it is reset, because unbin needs its cell range and loose slot.
    // The object's index is cleared last, so a repeated call does nothing.
    if (e.buried) --buried_;
    unbin(static_cast<std::uint32_t>(id));
    if (e.moverSlot >= 0) {
        entries_[movers_.back()].moverSlot = e.moverSlot;
        movers_[e.moverSlot] = movers_.back();
        movers_.pop_back();
    }
    e = Entry{};
    free_.push_back(static_cast<std::uint32_t>(id));
    o.setUserIndex2(-1);
}

void CollisionGrid::syncMovers() {
    for (std::size_t i = 0; i < movers_.size(); ++i) {
        Entry& e = entries_[movers_[i]];
        btVector3 lo, hi;
        e.object->getCollisionShape()->getAabb(e.object->getWorldTransform(), lo, hi);
        // A body at rest has exactly the same bounds as before and costs no binning.
        if (lo == e.lo && hi == e.hi) continue;
        e.lo = lo;
        e.hi = hi;
        place(movers_[i]);
    }
}

void CollisionGrid::place(std::uint32_t id) {
    // Chooses between cells and the loose list from the bounds in the entry. With no grid laid
    // out, everything goes loose.
    Entry& e = entries_[id];
    int x0 = kLoose, z0 = 0, x1 = 0, z1 = 0;
    if (nx_ > 0) {
        const float pad = cell_ * kPad;
        x0 = cellX(e.lo.x() - pad);
        z0 = cellZ(e.lo.z() - pad);
        x1 = cellX(e.hi.x() + pad);
        z1 = cellZ(e.hi.z() + pad);
        const bool inside = x0 >= 0 && z0 >= 0 && x1 < nx_ && z1 < nz_;
        if (!inside) {
            // Counted when an entry not yet in the loose list lands outside, so a mover that stays
            // out there adds nothing at each step. The total feeds layoutIfStale.
            if (e.looseSlot < 0) ++outside_;
            x0 = kLoose;
        } else if ((x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCellsPerEntry) {
            x0 = kLoose;
        }
    }
    // A move within the same cells needs no list changes. The new bounds are already in the entry,
    // and queries read them from there.
    if (binned(e) && x0 == e.x0 && (x0 == kLoose || (z0 == e.z0 && x1 == e.x1 && z1 == e.z1))) return;
    unbin(id);
    e.x0 = static_cast<std::int16_t>(x0);
    e.z0 = static_cast<std::int16_t>(z0);
    e.x1 = static_cast<std::int16_t>(x1);
    e.z1 = static_cast<std::int16_t>(z1);
    bin(id);
}

void CollisionGrid::bin(std::uint32_t id) {
    Entry& e = entries_[id];
    // Expects an entry that is in no list: nothing here looks for an id already present.
    if (e.x0 == kLoose) {
        e.looseSlot = static_cast<int>(loose_.size());
        loose_.push_back(id);
        return;
    }
    for (int z = e.z0; z <= e.z1; ++z)
        for (int x = e.x0; x <= e.x1; ++x) cells_[static_cast<std::size_t>(z) * nx_ + x].push_back(id);
}

void CollisionGrid::unbin(std::uint32_t id) {
    Entry& e = entries_[id];
    if (e.looseSlot >= 0) {
        entries_[loose_.back()].looseSlot = e.looseSlot;
        loose_[e.looseSlot] = loose_.back();
        loose_.pop_back();
        e.looseSlot = -1;
        return;
    }
    if (e.x0 == kLoose) return;
    for (int z = e.z0; z <= e.z1; ++z)
        for (int x = e.x0; x <= e.x1; ++x) {
            auto& c = cells_[static_cast<std::size_t>(z) * nx_ + x];
            auto it = std::find(c.begin(), c.end(), id);
            // Missing ids are normal here, as dropBuried may have erased a buried entry from some
            // of its cells.
            if (it == c.end()) continue;
            *it = c.back();
            c.pop_back();
        }
    // With the range reset, a second unbin finds nothing to do, and bin would put the entry in the
    // loose list.
    e.x0 = kLoose;
}

// --- layout ------------------------------------------------------------------------------------

void CollisionGrid::layoutIfStale() {
    // Runs at the start of queries, so a burst of additions costs one layout at most. A grid laid
    // out for 100 entries is redone at 465; with 1000 entries, it takes 158 landing outside.
    const std::size_t n = size();
    // Laid out for far fewer entries (a level still loading when the first cast came), or too
    // many have landed outside it.
    if (n >= 64 && (n > 4 * laidOutFor_ + 64 || outside_ * 8 > n + 256)) layout();
}

void CollisionGrid::layout() {
    const std::size_t n = size();
    laidOutFor_ = n;
    outside_ = 0;
    // Over the centres of the statics (of everything, when there are none): one huge ground box
    // must not set the cell size, nor one body flung far away the extent.
    const bool staticsOnly = movers_.size() < n;
    // The inverted start values survive if no entry is counted, and the check below then leaves
    // the grid empty.
    float lx = std::numeric_limits<float>::max(), lz = lx, hx = -lx, hz = -lx;
    for (const Entry& e : entries_) {
        if (!e.object || (staticsOnly && e.moverSlot >= 0)) continue;
        const btVector3 c = (e.lo + e.hi) * 0.5f;
        lx = std::min(lx, c.x());
        lz = std::min(lz, c.z());
        hx = std::max(hx, c.x());
        hz = std::max(hz, c.z());
    }
    // Must come before nx_ changes and the cells are cleared: unbin computes cell indices from the
    // old layout.
    for (std::size_t id = 0; id < entries_.size(); ++id) unbin(static_cast<std::uint32_t>(id));
    cells_.clear();
    nx_ = nz_ = 0;
    // Without a usable extent everything goes loose and queries walk the whole list. Since
    // laidOutFor_ is already set, this is not tried again at each query.
    if (!(hx >= lx) || !(hz >= lz) || hx - lx > 1e7f || hz - lz > 1e7f) {
        for (std::size_t id = 0; id < entries_.size(); ++id)
            if (entries_[id].object && !entries_[id].buried) bin(static_cast<std::uint32_t>(id));
        return;
    }
    // About one entry per cell.
    const float w = std::max(hx - lx, 1.f), d = std::max(hz - lz, 1.f);
    // A 200 by 50 area with 400 entries gives sqrt(10000 / 400) = 5, hence 42 by 12 cells with the
    // border. The lower bound and the cap of about 1024 cells a side limit memory and keep cell
    // numbers within the entries' 16 bits.
    float cell = std::max(0.5f, std::sqrt(w * d / static_cast<float>(std::max<std::size_t>(n, 1))));
    const float most = 1024;
    cell = std::max({cell, w / most, d / most});
    cell_ = cell;
    inverseCell_ = 1.f / cell;
    // One spare cell on each side leaves room for entries whose centres lie on the edge but whose
    // bounds reach past it.
    originX_ = lx - cell;
    originZ_ = lz - cell;
    nx_ = static_cast<int>(std::ceil(w / cell)) + 2;
    nz_ = static_cast<int>(std::ceil(d / cell)) + 2;
    cells_.assign(static_cast<std::size_t>(nx_) * nz_, {});
    // Buried entries stay out of the new cells; turning solid bins them again.
    for (std::size_t id = 0; id < entries_.size(); ++id) {
        Entry& e = entries_[id];
        if (!e.object) continue;
        if (e.buried)
            e.dropped = true;
        else
            place(static_cast<std::uint32_t>(id));
    }
    // The place calls above counted entries that still fall outside. Keeping that count could make
    // the next query lay everything out again to no effect.
    outside_ = 0;
}

// --- queries -----------------------------------------------------------------------------------

void CollisionGrid::ray(const btVector3& a, const btVector3& b, CallbackRef<float()> limit,
                        CallbackRef<bool(btCollisionObject&)> visit) {
    // Walks the cells under the segment in order from a to b. Positions along it are fractions, 0
    // at a and 1 at b, and limit must use the same scale. It is asked again for each test, so a
    // hit recorded by visit shortens the rest of the walk.
    layoutIfStale();
    nextStamp();
    const btVector3 d = b - a;
    auto test = [&](std::uint32_t id) {
        Entry& e = entries_[id];
        if (e.buried || seen(e)) return true;
        if (!crosses(a, d, e.lo - grow(kRaySlack), e.hi + grow(kRaySlack), limit())) return true;
        return visit(*e.object);
    };
    for (std::size_t i = 0; i < loose_.size(); ++i)
        if (!test(loose_[i])) return;
    if (nx_ == 0) return;

    // The part of the segment over the grid.
    float t0 = 0, t1 = 1;
    const float gx[2] = {originX_, originX_ + cell_ * static_cast<float>(nx_)};
    const float gz[2] = {originZ_, originZ_ + cell_ * static_cast<float>(nz_)};
    auto clip = [&](float p, float dp, const float* g) {
        if (std::fabs(dp) < 1e-20f) return p >= g[0] && p <= g[1];
        float ta = (g[0] - p) / dp, tb = (g[1] - p) / dp;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        return t0 <= t1;
    };
    if (!clip(a.x(), d.x(), gx) || !clip(a.z(), d.z(), gz)) return;

    const float sx = a.x() + d.x() * t0, sz = a.z() + d.z() * t0;
    // Rounding can put the entry point just off the grid, so the first cell is clamped into it.
    int ix = std::clamp(cellX(sx), 0, nx_ - 1), iz = std::clamp(cellZ(sz), 0, nz_ - 1);
    const float inf = std::numeric_limits<float>::infinity();
    const int stepX = d.x() > 0 ? 1 : -1, stepZ = d.z() > 0 ? 1 : -1;
    const bool movesX = std::fabs(d.x()) >= 1e-20f, movesZ = std::fabs(d.z()) >= 1e-20f;
    // The fraction at which the segment leaves this cell along X: the far edge when moving up, the
    // near one when moving down. With the origin at 0, cells of 5, a.x = 2 and d.x = 20, that is
    // 0.15, then 0.4 after adding deltaX = 0.25. An axis without movement gets infinity, so a
    // vertical ray visits one cell and ends.
    float nextX = movesX ? (originX_ + cell_ * static_cast<float>(ix + (stepX > 0)) - a.x()) / d.x() : inf;
    float nextZ = movesZ ? (originZ_ + cell_ * static_cast<float>(iz + (stepZ > 0)) - a.z()) / d.z() : inf;
    const float deltaX = movesX ? cell_ / std::fabs(d.x()) : inf, deltaZ = movesZ ? cell_ / std::fabs(d.z()) : inf;
    float t = t0;
    for (;;) {
        // Anything met in a later cell lies further along than the nearest hit so far.
        if (t > limit()) return;
        auto& c = cells_[static_cast<std::size_t>(iz) * nx_ + ix];
        if (buried_ > 0) dropBuried(c);
        prefetchEntries(c);
        for (std::size_t i = 0; i < c.size(); ++i)
            if (!test(c[i])) return;
        // Steps into whichever neighbour is reached first, and stops once that lies past the
        // clipped segment.
        if (nextX < nextZ) {
            if (nextX > t1) return;
            t = nextX;
            nextX += deltaX;
            ix += stepX;
            if (ix < 0 || ix >= nx_) return;
        } else {
            if (nextZ > t1) return;
            t = nextZ;
            nextZ += deltaZ;
            iz += stepZ;
            if (iz < 0 || iz >= nz_) return;
        }
    }
}

void CollisionGrid::sweep(const btVector3& a, const btVector3& b, const btVector3& shapeLo, const btVector3& shapeHi, float reach,
                          CallbackRef<float()> limit, CallbackRef<bool(btCollisionObject&)> visit) {
    // Takes candidates from a box around the whole path, then tests each against the path itself.
    // They come in cell order, not by distance, so limit rejects single entries but does not end
    // the walk.
    const btVector3 d = b - a;
    auto test = [&](btCollisionObject& o) {
        const Entry& e = entries_[o.getUserIndex2()];
        // Growing the entry by the shape's extent lets the shape shrink to a point: a shape from
        // -0.5 to 0.5 meets bounds of 3 to 4 when its origin is between 2.5 and 4.5.
        if (!crosses(a, d, e.lo - shapeHi - grow(reach), e.hi - shapeLo + grow(reach), limit())) return true;
        return visit(o);
    };
    btVector3 lo = a, hi = a;
    lo.setMin(b);
    hi.setMax(b);
    box(lo + shapeLo, hi + shapeHi, reach, test);
}

void CollisionGrid::box(const btVector3& lo, const btVector3& hi, float reach, CallbackRef<bool(btCollisionObject&)> visit) {
    layoutIfStale();
    nextStamp();
    const btVector3 glo = lo - grow(reach), ghi = hi + grow(reach);
    auto test = [&](std::uint32_t id) {
        Entry& e = entries_[id];
        if (e.buried || seen(e)) return true;
        if (!overlaps(glo, ghi, e.lo, e.hi)) return true;
        return visit(*e.object);
    };
    for (std::size_t i = 0; i < loose_.size(); ++i)
        if (!test(loose_[i])) return;
    if (nx_ == 0) return;
    // A box wholly off the grid leaves an empty range, such as x0 = nx_ with x1 = nx_ - 1, so no
    // cell is read. Entries out there were met in the loose list.
    const int x0 = std::max(0, cellX(glo.x())), x1 = std::min(nx_ - 1, cellX(ghi.x()));
    const int z0 = std::max(0, cellZ(glo.z())), z1 = std::min(nz_ - 1, cellZ(ghi.z()));
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            auto& c = cells_[static_cast<std::size_t>(z) * nx_ + x];
            if (buried_ > 0) dropBuried(c);
            prefetchEntries(c);
            for (std::size_t i = 0; i < c.size(); ++i)
                if (!test(c[i])) return;
        }
}

}  // namespace glom
