/*
 * Holds a terrain's heights, texture weights, grass densities and trees in flat arrays, and
 * converts them to and from a binary file. Grids are stored row by row with z as the row, so a
 * height sits at z × resolution + x; the setters keep array lengths in step with resolutions and
 * kind counts, and the lookups rely on that. Saving goes through TerrainFile::encode and Writer
 * into a temporary file. Loading goes through Reader and TerrainFile::decode, which fills the
 * fields directly and therefore has to enforce their limits itself.
 */
#include "engine/terrain/terrain_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

namespace glom {

namespace {

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

float clamp01(float v) {
    if (!(v > 0)) return 0;  // NaN too
    return v < 1 ? v : 1;
}

}  // namespace

// The height grid is allocated at once, flat at zero, so the samplers have a full square to read
// before any setter has run.
TerrainData::TerrainData() {
    heights_.assign(std::size_t(heightmapResolution_) * heightmapResolution_, 0.0f);
    details_.clear();
}

// Floats are compared exactly, with no tolerance: two terrains whose heights differ in the last
// bit are unequal.
bool TerrainData::operator==(const TerrainData& o) const {
    return heightmapResolution_ == o.heightmapResolution_ && size_ == o.size_ && heights_ == o.heights_ &&
           alphamapResolution_ == o.alphamapResolution_ && layers_ == o.layers_ && alphamaps_ == o.alphamaps_ &&
           detailResolution_ == o.detailResolution_ && detailPerPatch_ == o.detailPerPatch_ &&
           detailPrototypes_ == o.detailPrototypes_ && details_ == o.details_ && treePrototypes_ == o.treePrototypes_ &&
           trees_ == o.trees_;
}

// --- heights --------------------------------------------------------------------------------------

void TerrainData::setHeightmapResolution(int samples) {
    // At least two samples per side, because the samplers divide by r - 1 and read a cell's far
    // corner at index + 1.
    samples = clampInt(samples, 2, kMaxResolution + 1);
    if (samples == heightmapResolution_ && !heights_.empty()) return;  // the heights stay
    // A new resolution does not resample: the old heights are dropped and the terrain is flat
    // until setHeights is called again.
    heightmapResolution_ = samples;
    heights_.assign(std::size_t(heightmapResolution_) * heightmapResolution_, 0.0f);
    touch();
}

void TerrainData::setSize(Vec3 s) {
    size_ = Vec3(std::max(s.x, 0.0f), std::max(s.y, 0.0f), std::max(s.z, 0.0f));
    touch();
}

// Rows of h run along z and columns along x, and whatever falls outside the terrain is skipped, so
// a brush may overlap the edge. With x0 = -1, column 0 is dropped and column 1 lands on x = 0.
// Heights are stored as fractions from 0 to 1 of size_.y, not as world units.
void TerrainData::setHeights(int x0, int z0, const Grid<float>& h) {
    const int r = heightmapResolution_;
    for (int row = 0; row < h.size0; ++row) {
        int z = z0 + row;
        if (z < 0 || z >= r) continue;
        for (int col = 0; col < h.size1; ++col) {
            int x = x0 + col;
            if (x < 0 || x >= r) continue;
            heights_[std::size_t(z) * r + x] = clamp01(h.at(row, col));
        }
    }
    touch();
}

// Coordinates outside the grid take the nearest edge sample, unlike alphamap and detail, which
// give 0 there. The stored fraction is scaled here, so changing size_.y rescales the terrain
// without touching heights_.
float TerrainData::getHeight(int x, int z) const {
    const int r = heightmapResolution_;
    x = clampInt(x, 0, r - 1);
    z = clampInt(z, 0, r - 1);
    return heights_[std::size_t(z) * r + x] * size_.y;
}

float TerrainData::getInterpolatedHeight(float u, float v) const {
    const int r = heightmapResolution_;
    float fx = std::clamp(u, 0.0f, 1.0f) * float(r - 1);
    float fz = std::clamp(v, 0.0f, 1.0f) * float(r - 1);
    // The cell index stops at r - 2 so that x + 1 and z + 1 stay inside the grid. With r = 5, u =
    // 0.3 gives fx = 1.2, cell 1 and tx = 0.2; u = 1 gives fx = 4, cell 3 and tx = 1, which is
    // exactly the last sample.
    int x = std::min(int(fx), r - 2), z = std::min(int(fz), r - 2);
    float tx = fx - float(x), tz = fz - float(z);
    auto s = [&](int a, int b) { return heights_[std::size_t(b) * r + a]; };
    // Bilinear blend: first along x on the two rows of the cell, then between those results along
    // z.
    float h0 = s(x, z) + (s(x + 1, z) - s(x, z)) * tx;
    float h1 = s(x, z + 1) + (s(x + 1, z + 1) - s(x, z + 1)) * tx;
    return (h0 + (h1 - h0) * tz) * size_.y;
}

Vec3 TerrainData::getInterpolatedNormal(float u, float v) const {
    const int r = heightmapResolution_;
    const float cellX = size_.x / float(r - 1), cellZ = size_.z / float(r - 1);
    // The normal of each sample from its neighbours' heights (one-sided at the edges), then
    // blended between the four samples around the point.
    auto sampleNormal = [&](int x, int z) {
        // The divisor follows the clamped neighbours: an inner sample spans two cells, while x = 0
        // uses samples 0 and 1 and divides by one cell. A fixed divisor of two would halve the
        // slope at the edges.
        int xl = std::max(x - 1, 0), xr = std::min(x + 1, r - 1);
        int zl = std::max(z - 1, 0), zr = std::min(z + 1, r - 1);
        float dhdx = (getHeight(xr, z) - getHeight(xl, z)) / (float(xr - xl) * cellX);
        float dhdz = (getHeight(x, zr) - getHeight(x, zl)) / (float(zr - zl) * cellZ);
        return Vec3(-dhdx, 1.0f, -dhdz);
    };
    float fx = std::clamp(u, 0.0f, 1.0f) * float(r - 1);
    float fz = std::clamp(v, 0.0f, 1.0f) * float(r - 1);
    int x = std::min(int(fx), r - 2), z = std::min(int(fz), r - 2);
    float tx = fx - float(x), tz = fz - float(z);
    Vec3 n0 = glm::mix(sampleNormal(x, z), sampleNormal(x + 1, z), tx);
    Vec3 n1 = glm::mix(sampleNormal(x, z + 1), sampleNormal(x + 1, z + 1), tx);
    Vec3 n = glm::mix(n0, n1, tz);
    float len = glm::length(n);
    // The blended y stays at about 1, so the length does not reach zero. The test catches NaN
    // instead: a flat terrain of zero width gives 0 / 0 as its slope, the comparison fails, and
    // the answer is straight up.
    return len > 0 ? n / len : Vec3(0, 1, 0);
}

// The angle between the normal and straight up, in degrees: 0 on level ground, and 45 where the
// surface rises one unit per unit, since n.y is then about 0.7071. A terrain without width or
// depth has no slope to measure and gives 0.
float TerrainData::getSteepness(float u, float v) const {
    if (!(size_.x > 0) || !(size_.z > 0)) return 0;
    Vec3 n = getInterpolatedNormal(u, v);
    // Rounding can push a unit vector's y slightly past 1, where acos would return NaN.
    float c = std::clamp(n.y, -1.0f, 1.0f);
    return std::acos(c) * 57.29577951308232f;
}

// --- weights ---------------------------------------------------------------------------------------

void TerrainData::setAlphamapResolution(int cells) {
    cells = clampInt(cells, 1, kMaxResolution);
    if (cells == alphamapResolution_) return;  // the weights stay
    // As with the heights, a changed resolution clears the weights of every layer instead of
    // resampling them.
    alphamapResolution_ = cells;
    alphamaps_.assign(std::size_t(alphamapResolution_) * alphamapResolution_ * layers_.size(), 0.0f);
    touch();
}

// Weights are interleaved, all layers of one cell side by side, so a different layer count moves
// nearly every value and the array has to be rebuilt. Going from 2 layers to 3, layer 1 of cell 5
// moves from index 5 × 2 + 1 = 11 to 5 × 3 + 1 = 16. Weights follow the layer's position in the
// list, not its texture: reordering layers does not reorder them, and an added layer starts at 0.
void TerrainData::setTerrainLayers(std::vector<TerrainLayer> layers) {
    if (layers.size() > std::size_t(kMaxLayers)) layers.resize(kMaxLayers);
    const std::size_t cells = std::size_t(alphamapResolution_) * alphamapResolution_;
    const std::size_t before = layers_.size(), after = layers.size();
    std::vector<float> next(cells * after, 0.0f);
    for (std::size_t c = 0; c < cells; ++c)
        for (std::size_t l = 0; l < std::min(before, after); ++l) next[c * after + l] = alphamaps_[c * before + l];
    alphamaps_ = std::move(next);
    layers_ = std::move(layers);
    touch();
}

// Weights are stored as given, neither clamped nor made to sum to 1; that is up to the caller.
// Layers of w beyond the terrain's own are ignored, and layers that w lacks keep their old
// weights.
void TerrainData::setAlphamaps(int x0, int z0, const Grid3<float>& w) {
    const int r = alphamapResolution_;
    const int layers = alphamapLayers();
    for (int row = 0; row < w.size0; ++row) {
        int z = z0 + row;
        if (z < 0 || z >= r) continue;
        for (int col = 0; col < w.size1; ++col) {
            int x = x0 + col;
            if (x < 0 || x >= r) continue;
            for (int l = 0; l < std::min(layers, w.size2); ++l)
                alphamaps_[(std::size_t(z) * r + x) * layers + l] = w.at(row, col, l);
        }
    }
    touch();
}

float TerrainData::alphamap(int x, int z, int layer) const {
    const int r = alphamapResolution_;
    if (x < 0 || z < 0 || x >= r || z >= r || layer < 0 || layer >= alphamapLayers()) return 0;
    return alphamaps_[(std::size_t(z) * r + x) * alphamapLayers() + layer];
}

// --- grass ------------------------------------------------------------------------------------------

void TerrainData::setDetailResolution(int cells, int cellsPerPatch) {
    // Zero is allowed here, unlike for the other two grids, and means a terrain without grass
    // cells: each kind then has an empty array, and detail returns 0 everywhere.
    cells = clampInt(cells, 0, kMaxResolution);
    detailPerPatch_ = clampInt(cellsPerPatch, 1, 128);
    if (cells == detailResolution_) return;  // the densities stay
    detailResolution_ = cells;
    for (auto& d : details_) d.assign(std::size_t(detailResolution_) * detailResolution_, 0);
    touch();
}

void TerrainData::setDetailPrototypes(std::vector<DetailPrototype> kinds) {
    if (kinds.size() > std::size_t(kMaxLayers)) kinds.resize(kMaxLayers);
    // Each kind has its own grid, so surviving kinds keep their densities by position, added kinds
    // start empty and surplus grids at the end are dropped.
    details_.resize(kinds.size(), std::vector<int>(std::size_t(detailResolution_) * detailResolution_, 0));
    detailPrototypes_ = std::move(kinds);
    touch();
}

// The result always has the requested size, height rows by width columns; cells beyond the
// terrain, or an unknown layer, read as 0 through detail. A negative width or height counts as 0.
Grid<int> TerrainData::getDetailLayer(int x0, int z0, int width, int height, int layer) const {
    Grid<int> g(std::max(height, 0), std::max(width, 0), 0);
    for (int row = 0; row < g.size0; ++row)
        for (int col = 0; col < g.size1; ++col) g.at(row, col) = detail(x0 + col, z0 + row, layer);
    return g;
}

void TerrainData::setDetailLayer(int x0, int z0, int layer, const Grid<int>& d) {
    if (layer < 0 || layer >= int(details_.size())) return;
    const int r = detailResolution_;
    auto& dst = details_[std::size_t(layer)];
    for (int row = 0; row < d.size0; ++row) {
        int z = z0 + row;
        if (z < 0 || z >= r) continue;
        for (int col = 0; col < d.size1; ++col) {
            int x = x0 + col;
            if (x < 0 || x >= r) continue;
            // Negative densities become 0, which keeps the grid acceptable to decode, since that
            // refuses a file with a negative one.
            dst[std::size_t(z) * r + x] = std::max(0, d.at(row, col));
        }
    }
    touch();
}

int TerrainData::detail(int x, int z, int layer) const {
    const int r = detailResolution_;
    if (layer < 0 || layer >= int(details_.size()) || x < 0 || z < 0 || x >= r || z >= r) return 0;
    return details_[std::size_t(layer)][std::size_t(z) * r + x];
}

// --- trees --------------------------------------------------------------------------------------------

void TerrainData::setTreePrototypes(std::vector<TreePrototype> kinds) {
    treePrototypes_ = std::move(kinds);
    // A tree of a kind that is gone could not be drawn.
    const int n = static_cast<int>(treePrototypes_.size());
    // Trees that stay keep their index, so they follow the position in the new list. Shrinking
    // from 3 kinds to 2 removes the trees of index 2; an empty list removes every tree with an
    // index of 0 or more.
    std::erase_if(trees_, [n](const TreeInstance& t) { return t.prototypeIndex >= n; });
    touch();
}

// Indexes are taken as given and not compared with the tree kinds. Set the kinds first, because
// setTreePrototypes prunes whatever trees are present when it runs.
void TerrainData::setTreeInstances(std::vector<TreeInstance> trees) {
    trees_ = std::move(trees);
    touch();
}

// --- the file -------------------------------------------------------------------------------------------
//
// Little-endian throughout:
//   "GLTERR\0\0"  u32 version (1)
//   i32 heightmap resolution, f32 size x, y, z
//   i32 alphamap resolution, i32 layer count, then per layer: string texture, f32 tile x, tile z
//   i32 detail resolution, i32 cells per patch, i32 grass kinds, then per kind: string texture
//   i32 tree kinds, then per kind: string template path
//   i32 tree count
//   f32 heights [z][x], f32 weights [z][x][layer], i32 densities per kind [z][x]
//   per tree: f32 x, y, z, width scale, height scale, rotation, u8 tint[4], u8 lightmap[4], i32 kind
// A string is a u32 length and that many bytes.

namespace {

constexpr char kMagic[8] = {'G', 'L', 'T', 'E', 'R', 'R', 0, 0};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kMaxString = 4096;
// At 36 bytes a tree this caps the tree block at 150,994,944 bytes.
constexpr std::int32_t kMaxTrees = 4 * 1024 * 1024;

// Appends fields to a growing byte array. Integers are split by shifts, not copied from memory, so
// the file is the same whatever the byte order of the machine.
class Writer {
public:
    std::vector<std::uint8_t> bytes;
    void raw(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void u32(std::uint32_t v) {
        // Lowest byte first: 0x01020304 is written as 04 03 02 01.
        std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        raw(b, 4);
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float f) {
        std::uint32_t v;
        // Copies the bit pattern, so a float comes back from Reader::f32 exactly as it was
        // written.
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        raw(s.data(), s.size());
    }
};

// Every read checks what is left first; the first shortfall names the field.
class Reader {
public:
    // The bytes are borrowed, not copied, so the buffer must outlive the reader. The label opens
    // each error message.
    Reader(const std::uint8_t* p, std::size_t n, std::string label) : p_(p), n_(n), label_(std::move(label)) {}
    std::string error;
    bool ok() const { return error.empty(); }
    std::size_t left() const { return n_ - pos_; }
    bool need(std::size_t n, const char* what) {
        if (!ok()) return false;
        // Comparing with what is left, instead of adding n to pos_, cannot overflow however large
        // n is.
        if (left() < n) {
            error = fmt::format("{}: truncated: {} needs {} bytes at offset {}, {} left", label_, what, n, pos_, left());
            return false;
        }
        return true;
    }
    // The first error is kept and later ones are ignored, because they usually follow from it.
    void fail(const std::string& what) {
        if (ok()) error = label_ + ": " + what;
    }
    // A failed read gives 0 and does not advance, and once an error is set all later reads fail
    // too. A 0 therefore means something only while ok() holds.
    std::uint32_t u32(const char* what) {
        if (!need(4, what)) return 0;
        const std::uint8_t* b = p_ + pos_;
        pos_ += 4;
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }
    std::int32_t i32(const char* what) { return static_cast<std::int32_t>(u32(what)); }
    float f32(const char* what) {
        std::uint32_t v = u32(what);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    std::uint8_t u8(const char* what) {
        if (!need(1, what)) return 0;
        return p_[pos_++];
    }
    std::string str(const char* what) {
        std::uint32_t len = u32(what);
        if (!ok()) return {};
        // The length comes from the file, so it is checked against the limit and then against the
        // remaining bytes before a string is allocated.
        if (len > kMaxString) {
            fail(fmt::format("{} is {} bytes long (at most {})", what, len, kMaxString));
            return {};
        }
        if (!need(len, what)) return {};
        std::string s(reinterpret_cast<const char*>(p_ + pos_), len);
        pos_ += len;
        return s;
    }
    bool bytes(void* dst, std::size_t n, const char* what) {
        if (!need(n, what)) return false;
        std::memcpy(dst, p_ + pos_, n);
        pos_ += n;
        return true;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
    std::string label_;
};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Both directions of the format work on the fields of TerrainData directly, past the setters. A
// change to the order or type of a field in encode needs the same change in decode, and a new
// kVersion so that older files are refused instead of misread.
struct TerrainFile {
    static std::vector<std::uint8_t> encode(const TerrainData& d) {
        Writer w;
        w.raw(kMagic, sizeof kMagic);
        w.u32(kVersion);
        w.i32(d.heightmapResolution_);
        w.f32(d.size_.x);
        w.f32(d.size_.y);
        w.f32(d.size_.z);
        w.i32(d.alphamapResolution_);
        w.i32(int(d.layers_.size()));
        for (auto& l : d.layers_) {
            w.str(l.texture);
            w.f32(l.tileSize.x);
            w.f32(l.tileSize.y);
        }
        w.i32(d.detailResolution_);
        w.i32(d.detailPerPatch_);
        w.i32(int(d.detailPrototypes_.size()));
        for (auto& p : d.detailPrototypes_) w.str(p.texture);
        w.i32(int(d.treePrototypes_.size()));
        for (auto& p : d.treePrototypes_) w.str(p.prefab);
        // The tree count belongs to the header although the trees come last: decode needs every
        // count before the arrays to work out their total size.
        w.i32(int(d.trees_.size()));
        for (float h : d.heights_) w.f32(h);
        for (float a : d.alphamaps_) w.f32(a);
        for (auto& layer : d.details_)
            for (int v : layer) w.i32(v);
        // Six floats, two groups of four bytes and one index make 36 bytes, the figure decode uses
        // for its size check.
        for (auto& t : d.trees_) {
            w.f32(t.position.x);
            w.f32(t.position.y);
            w.f32(t.position.z);
            w.f32(t.widthScale);
            w.f32(t.heightScale);
            w.f32(t.rotation);
            w.raw(t.color.data(), 4);
            w.raw(t.lightmapColor.data(), 4);
            w.i32(t.prototypeIndex);
        }
        return std::move(w.bytes);
    }

    // Fills a local terrain and moves it to out only after the last check, so a failed load leaves
    // out as it was.
    static bool decode(const std::uint8_t* p, std::size_t n, const std::string& label, TerrainData& out, std::string* error) {
        Reader r(p, n, label);
        TerrainData d;
        char magic[8] = {};
        if (!r.bytes(magic, 8, "the file header")) return fail(r, error);
        if (std::memcmp(magic, kMagic, 8) != 0) {
            r.fail("not a terrain file (wrong header)");
            return fail(r, error);
        }
        std::uint32_t version = r.u32("the version");
        if (r.ok() && version != kVersion)
            r.fail(fmt::format("version {} is not supported (this build reads version {})", version, kVersion));
        // The header is read straight through without returning at each field: after a failure the
        // reads give 0, the loops below stop on ok(), and the first message survives until the
        // single check ahead of the arrays.
        d.heightmapResolution_ = r.i32("the heightmap resolution");
        if (r.ok() && (d.heightmapResolution_ < 2 || d.heightmapResolution_ > TerrainData::kMaxResolution + 1))
            r.fail(fmt::format("heightmap resolution {} is outside 2 to {}", d.heightmapResolution_,
                               TerrainData::kMaxResolution + 1));
        d.size_.x = r.f32("the size");
        d.size_.y = r.f32("the size");
        d.size_.z = r.f32("the size");
        if (r.ok() && (!finite(d.size_) || d.size_.x < 0 || d.size_.y < 0 || d.size_.z < 0))
            r.fail("the size must be finite and not negative");
        d.alphamapResolution_ = r.i32("the alphamap resolution");
        if (r.ok() && (d.alphamapResolution_ < 1 || d.alphamapResolution_ > TerrainData::kMaxResolution))
            r.fail(fmt::format("alphamap resolution {} is outside 1 to {}", d.alphamapResolution_, TerrainData::kMaxResolution));
        std::int32_t layers = r.i32("the layer count");
        if (r.ok() && (layers < 0 || layers > TerrainData::kMaxLayers))
            r.fail(fmt::format("{} texture layers (at most {})", layers, TerrainData::kMaxLayers));
        // A count that was refused above has already set the error, so the loop does not start
        // with it.
        for (std::int32_t i = 0; r.ok() && i < layers; ++i) {
            TerrainLayer l;
            l.texture = r.str("a layer's texture");
            l.tileSize.x = r.f32("a layer's tile size");
            l.tileSize.y = r.f32("a layer's tile size");
            if (r.ok() && !(std::isfinite(l.tileSize.x) && std::isfinite(l.tileSize.y)))
                r.fail(fmt::format("layer {} has a tile size of {} x {} (it must be a finite number)", i, l.tileSize.x,
                                   l.tileSize.y));
            d.layers_.push_back(std::move(l));
        }
        d.detailResolution_ = r.i32("the detail resolution");
        if (r.ok() && (d.detailResolution_ < 0 || d.detailResolution_ > TerrainData::kMaxResolution))
            r.fail(fmt::format("detail resolution {} is outside 0 to {}", d.detailResolution_, TerrainData::kMaxResolution));
        d.detailPerPatch_ = r.i32("the detail cells per patch");
        if (r.ok() && (d.detailPerPatch_ < 1 || d.detailPerPatch_ > 128))
            r.fail(fmt::format("{} detail cells per patch is outside 1 to 128", d.detailPerPatch_));
        std::int32_t kinds = r.i32("the grass kind count");
        if (r.ok() && (kinds < 0 || kinds > TerrainData::kMaxLayers))
            r.fail(fmt::format("{} grass kinds (at most {})", kinds, TerrainData::kMaxLayers));
        for (std::int32_t i = 0; r.ok() && i < kinds; ++i) d.detailPrototypes_.push_back({r.str("a grass kind's texture")});
        std::int32_t treeKinds = r.i32("the tree kind count");
        if (r.ok() && (treeKinds < 0 || treeKinds > TerrainData::kMaxLayers))
            r.fail(fmt::format("{} tree kinds (at most {})", treeKinds, TerrainData::kMaxLayers));
        for (std::int32_t i = 0; r.ok() && i < treeKinds; ++i) d.treePrototypes_.push_back({r.str("a tree kind's template")});
        std::int32_t trees = r.i32("the tree count");
        if (r.ok() && (trees < 0 || trees > kMaxTrees)) r.fail(fmt::format("{} trees (at most {})", trees, kMaxTrees));
        if (!r.ok()) return fail(r, error);

        // The arrays' sizes follow from the header: compare them with what is left before
        // allocating anything, so a damaged count cannot ask for gigabytes.
        const std::uint64_t hm = std::uint64_t(d.heightmapResolution_) * std::uint64_t(d.heightmapResolution_);
        const std::uint64_t am =
            std::uint64_t(d.alphamapResolution_) * std::uint64_t(d.alphamapResolution_) * std::uint64_t(layers);
        const std::uint64_t dm = std::uint64_t(d.detailResolution_) * std::uint64_t(d.detailResolution_) * std::uint64_t(kinds);
        // For a 3 × 3 heightmap, a 2 × 2 alphamap with 2 layers, no grass and one tree this is (9
        // + 8 + 0) × 4 + 36 = 104 bytes.
        const std::uint64_t expected = (hm + am + dm) * 4 + std::uint64_t(trees) * 36;
        // The match must be exact: spare bytes at the end are refused just like missing ones. Once
        // it holds, the reads below cannot run short.
        if (expected != r.left()) {
            r.fail(fmt::format("{} bytes of terrain arrays for a header that needs {} ({})", r.left(), expected,
                               expected > r.left() ? "truncated" : "trailing bytes"));
            return fail(r, error);
        }
        d.heights_.resize(hm);
        for (auto& h : d.heights_) {
            h = r.f32("a height");
            // Written as a negation so that NaN, which fails both comparisons, is refused too.
            if (!(h >= 0 && h <= 1)) {
                r.fail(fmt::format("a height of {} is outside 0 to 1", h));
                return fail(r, error);
            }
        }
        d.alphamaps_.resize(am);
        for (auto& a : d.alphamaps_) {
            a = r.f32("a weight");
            if (!std::isfinite(a)) {
                r.fail("a texture weight is not a finite number");
                return fail(r, error);
            }
        }
        d.details_.assign(std::size_t(kinds), std::vector<int>(std::size_t(d.detailResolution_) * d.detailResolution_));
        for (auto& layer : d.details_)
            for (int& v : layer) {
                v = r.i32("a grass density");
                if (v < 0) {
                    r.fail(fmt::format("a grass density of {} is negative", v));
                    return fail(r, error);
                }
            }
        d.trees_.resize(std::size_t(trees));
        for (auto& t : d.trees_) {
            t.position.x = r.f32("a tree");
            t.position.y = r.f32("a tree");
            t.position.z = r.f32("a tree");
            t.widthScale = r.f32("a tree");
            t.heightScale = r.f32("a tree");
            t.rotation = r.f32("a tree");
            r.bytes(t.color.data(), 4, "a tree");
            r.bytes(t.lightmapColor.data(), 4, "a tree");
            t.prototypeIndex = r.i32("a tree");
            if (!r.ok()) return fail(r, error);
            if (!finite(t.position) || !std::isfinite(t.widthScale) || !std::isfinite(t.heightScale) ||
                !std::isfinite(t.rotation)) {
                r.fail("a tree's position or scale is not a finite number");
                return fail(r, error);
            }
            // With no tree kinds at all, index 0 is still accepted and anything else is refused;
            // otherwise the index must name an existing kind.
            if (t.prototypeIndex < 0 || t.prototypeIndex >= std::max(treeKinds, 1)) {
                r.fail(fmt::format("a tree of kind {} with {} tree kinds", t.prototypeIndex, treeKinds));
                return fail(r, error);
            }
        }
        d.touch();
        out = std::move(d);
        return true;
    }

    // Returns false so that decode can report and leave in one statement. The caller may pass a
    // null error when it does not want the message.
    static bool fail(const Reader& r, std::string* error) {
        if (error) *error = r.error;
        return false;
    }
};

std::vector<std::uint8_t> encodeTerrain(const TerrainData& data) { return TerrainFile::encode(data); }

bool decodeTerrain(const std::uint8_t* bytes, std::size_t size, const std::string& label, TerrainData& out, std::string* error) {
    return TerrainFile::decode(bytes, size, label, out, error);
}

// Writes a neighbouring .tmp file and renames it over the target, so a failed write leaves the
// previous terrain in place. The temporary file sits in the same folder because a rename generally
// cannot cross file systems.
bool saveTerrainFile(const TerrainData& data, const std::filesystem::path& file, std::string* error) {
    std::vector<std::uint8_t> bytes = encodeTerrain(data);
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        // The enclosing block closes the stream before the rename; some platforms refuse to rename
        // a file that is still open.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            if (error) *error = tmp.string() + ": cannot be written";
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        // The message is built first because the remove below reuses ec and would overwrite the
        // reason.
        if (error) *error = file.string() + ": cannot be replaced (" + ec.message() + ")";
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

bool loadTerrainFile(const std::filesystem::path& file, TerrainData& out, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = file.string() + ": cannot be read";
        return false;
    }
    // The whole file is read into memory, since decode compares the header with the total size. An
    // empty file opens normally and then fails in decode, where the file header needs 8 bytes and
    // 0 are left.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeTerrain(bytes.data(), bytes.size(), file.string(), out, error);
}

}  // namespace glom
