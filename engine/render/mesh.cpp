/*
 * Builds triangle meshes on the CPU: six fixed primitive shapes and grids made from height
 * samples. Each maker fills a Builder with vertices, sends its triangles through orientedTri,
 * which settles the winding from the vertex normals already stored, and ends with finish, which
 * computes the bounds. Round shapes are put together from addRevolution and addDisc, while the
 * plane is a flat height grid moved to the centre. primitiveMesh hands out shared primitives from
 * a cache guarded by a mutex, whereas meshFromHeights builds a new mesh on each call.
 */
#include <cmath>
#include <map>
#include <mutex>

#include "engine/render/render.h"

namespace glom {

// Must run again after positions are edited, since the box is stored and does not follow them.
void Mesh::computeBounds() {
    if (positions.empty()) {
        bounds = Bounds{};
        return;
    }
    // Starting from a real vertex keeps the origin out of the box: points spanning x 3 to 5 give 3
    // to 5, not 0 to 5.
    bounds.min = bounds.max = positions[0];
    for (const Vec3& p : positions) {
        bounds.min = glm::min(bounds.min, p);
        bounds.max = glm::max(bounds.max, p);
    }
}

namespace {

constexpr float kPi = 3.14159265358979f;

// Collects one mesh. vertex() grows the three attribute arrays together, so one index addresses
// all of them; finish() moves the mesh out, so a Builder serves for a single mesh.
struct Builder {
    Mesh m;
    std::uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
        m.positions.push_back(p);
        m.normals.push_back(n);
        m.uvs.push_back(uv);
        return static_cast<std::uint32_t>(m.positions.size() - 1);
    }
    void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    std::shared_ptr<Mesh> finish(std::string name) {
        m.name = std::move(name);
        m.computeBounds();
        return std::make_shared<Mesh>(std::move(m));
    }
};

// Orders a triangle so that it faces along `n` in the left-handed frame.
void orientedTri(Builder& b, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
    // The normals are read back from the builder, so all three vertices must be added before their
    // triangle. A triangle without area gives a dot product of zero and keeps its order.
    Vec3 p0 = b.m.positions[i0], p1 = b.m.positions[i1], p2 = b.m.positions[i2];
    Vec3 n = b.m.normals[i0] + b.m.normals[i1] + b.m.normals[i2];
    // In a left-handed frame a face seen from outside is clockwise in right-handed terms: the
    // right-handed cross product of its edges points inwards.
    if (glm::dot(glm::cross(p1 - p0, p2 - p0), n) > 0) std::swap(i1, i2);
    b.tri(i0, i1, i2);
}

std::shared_ptr<Mesh> makeCube() {
    Builder b;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (Vec3 n : normals) {
        // The first tangent must not be parallel to the normal, or the cross product would vanish.
        // For n = (1,0,0), u is (0,1,0) and v is (0,0,1), so corner (-1,-1) lands at
        // (0.5,-0.5,-0.5) with texture coordinate (0,0). Faces share no vertices, which keeps
        // their edges hard.
        Vec3 u = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        Vec3 v = glm::cross(n, u);
        std::uint32_t i[4];
        const Vec2 c[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int k = 0; k < 4; ++k)
            i[k] = b.vertex(n * 0.5f + u * (c[k].x * 0.5f) + v * (c[k].y * 0.5f), n, (c[k] + 1.0f) * 0.5f);
        orientedTri(b, i[0], i[1], i[2]);
        orientedTri(b, i[0], i[2], i[3]);
    }
    return b.finish("cube");
}

// A surface of revolution about Y: profile points (radius, y) with their normals (nr, ny).
struct ProfilePoint {
    float r, y, nr, ny;
};
// Appends to whatever the builder already holds, so several profiles can form one shape. `v0` and
// `v1` give the part of the texture's height this profile covers, spread evenly by row, not by
// distance along the profile.
void addRevolution(Builder& b, const std::vector<ProfilePoint>& profile, int segments, float v0, float v1) {
    std::uint32_t base = static_cast<std::uint32_t>(b.m.positions.size());
    int rows = static_cast<int>(profile.size());
    for (int i = 0; i < rows; ++i) {
        const ProfilePoint& p = profile[i];
        // The last column repeats the first one's position with u = 1 instead of 0; sharing a
        // vertex there would squeeze the whole texture backwards into the last segment.
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * kPi * s / segments;
            float ca = std::cos(a), sa = std::sin(a);
            Vec3 n = glm::normalize(Vec3(p.nr * ca, p.ny, p.nr * sa) + Vec3(0, 1e-6f, 0));
            b.vertex(Vec3(p.r * ca, p.y, p.r * sa), n, Vec2(float(s) / segments, v0 + (v1 - v0) * i / std::max(1, rows - 1)));
        }
    }
    for (int i = 0; i + 1 < rows; ++i)
        for (int s = 0; s < segments; ++s) {
            // `a` and `c` are the same column in neighbouring rows. With 24 segments a row has 25
            // vertices, so i = 1, s = 2 gives base + 27 and base + 52.
            std::uint32_t a = base + i * (segments + 1) + s, c = a + segments + 1;
            // A band lying wholly on the axis is skipped. One that touches it at one end, as at a
            // pole, keeps both triangles, though one of them has practically no area.
            if (profile[i].r > 1e-6f || profile[i + 1].r > 1e-6f) {
                orientedTri(b, a, a + 1, c + 1);
                orientedTri(b, a, c + 1, c);
            }
        }
}
// The rim has its own vertices, so a cap's flat normals don't blend into the side's.
void addDisc(Builder& b, float y, float r, float ny, int segments) {
    std::uint32_t centre = b.vertex(Vec3(0, y, 0), Vec3(0, ny, 0), Vec2(0.5f, 0.5f));
    std::uint32_t first = static_cast<std::uint32_t>(b.m.positions.size());
    for (int s = 0; s <= segments; ++s) {
        float a = 2 * kPi * s / segments;
        b.vertex(Vec3(r * std::cos(a), y, r * std::sin(a)), Vec3(0, ny, 0),
                 Vec2(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
    }
    for (int s = 0; s < segments; ++s) orientedTri(b, centre, first + s, first + s + 1);
}

// Rows run from low to high y in both halves, so the capsule's three parts join in order: with r
// 0.5, the lower half goes from y -1 to -0.5 and the upper from 0.5 to 1.
std::vector<ProfilePoint> hemisphere(float r, float yCentre, bool top, int rings) {
    std::vector<ProfilePoint> out;
    for (int i = 0; i <= rings; ++i) {
        float lat = top ? (kPi / 2) * float(i) / rings : -(kPi / 2) + (kPi / 2) * float(i) / rings;
        out.push_back({r * std::cos(lat), yCentre + r * std::sin(lat), std::cos(lat), std::sin(lat)});
    }
    return out;
}

std::shared_ptr<Mesh> makeSphere(int rings = 16, int segments = 24) {
    Builder b;
    std::vector<ProfilePoint> p;
    for (int i = 0; i <= rings; ++i) {
        float lat = -kPi / 2 + kPi * i / rings;
        p.push_back({0.5f * std::cos(lat), 0.5f * std::sin(lat), std::cos(lat), std::sin(lat)});
    }
    addRevolution(b, p, segments, 0, 1);
    return b.finish("sphere");
}

std::shared_ptr<Mesh> makeCylinder(int segments = 24) {
    Builder b;
    addRevolution(b, {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}}, segments, 0, 1);
    addDisc(b, 1, 0.5f, 1, segments);
    addDisc(b, -1, 0.5f, -1, segments);
    return b.finish("cylinder");
}

std::shared_ptr<Mesh> makeCapsule(int rings = 8, int segments = 24) {
    Builder b;
    addRevolution(b, hemisphere(0.5f, -0.5f, false, rings), segments, 0, 0.25f);
    addRevolution(b, {{0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0}}, segments, 0.25f, 0.75f);
    addRevolution(b, hemisphere(0.5f, 0.5f, true, rings), segments, 0.75f, 1);
    return b.finish("capsule");
}

std::shared_ptr<Mesh> makeCone(int segments = 24) {
    Builder b;
    // Side normals lean up by the slope (radius 0.5 over height 1).
    float nr = 1 / std::sqrt(1.25f), ny = 0.5f / std::sqrt(1.25f);
    // The apex is a full row of vertices at one point, each with its segment's normal, so the side
    // shades smoothly to the tip.
    addRevolution(b, {{0.5f, 0, nr, ny}, {0, 1, nr, ny}}, segments, 0, 1);
    addDisc(b, 0, 0.5f, -1, segments);
    return b.finish("cone");
}

std::shared_ptr<Mesh> makePlane() {
    std::vector<float> flat(11 * 11, 0.0f);
    auto m = meshFromHeights(10, 10, Vec2(10, 10), flat);
    // Centred on the origin like the usual 10×10 plane.
    for (Vec3& p : m->positions) p -= Vec3(5, 0, 5);
    // The bounds from meshFromHeights cover 0 to 10 and are stale after the shift to -5 to 5.
    m->computeBounds();
    m->name = "plane";
    return m;
}

}  // namespace

// `heights` holds one sample per grid corner, x running fastest: 2×1 cells need 3×2 = 6. A wrong
// count or fewer than one cell yields a mesh with no vertices, not null.
std::shared_ptr<Mesh> meshFromHeights(int cellsX, int cellsZ, Vec2 size, const std::vector<float>& heights) {
    Builder b;
    if (cellsX < 1 || cellsZ < 1 || heights.size() != std::size_t(cellsX + 1) * (cellsZ + 1)) return b.finish("heights");
    auto h = [&](int x, int z) {
        return heights[std::size_t(std::clamp(z, 0, cellsZ)) * (cellsX + 1) + std::clamp(x, 0, cellsX)];
    };
    // Both parts of `size` must be non-zero, because the slopes below divide by this spacing.
    float dx = size.x / cellsX, dz = size.y / cellsZ;
    for (int z = 0; z <= cellsZ; ++z)
        for (int x = 0; x <= cellsX; ++x) {
            // Central differences: with dx = 1, neighbours at 0 and 2 along x give (-1, 1, 0)
            // before normalizing, leaning away from the rise. At a border, h() clamps to the edge
            // sample.
            Vec3 n = glm::normalize(Vec3((h(x - 1, z) - h(x + 1, z)) / (2 * dx), 1, (h(x, z - 1) - h(x, z + 1)) / (2 * dz)));
            b.vertex(Vec3(x * dx, h(x, z), z * dz), n, Vec2(float(x) / cellsX, float(z) / cellsZ));
        }
    for (int z = 0; z < cellsZ; ++z)
        for (int x = 0; x < cellsX; ++x) {
            std::uint32_t a = z * (cellsX + 1) + x, c = a + cellsX + 1;
            orientedTri(b, a, a + 1, c + 1);
            orientedTri(b, a, c + 1, c);
        }
    return b.finish("heights");
}

// Keep this list in step with primitiveMesh: MeshRenderer::mesh() asks here first, so a shape
// missing here never resolves from a stored name.
bool isPrimitiveMesh(std::string_view name) {
    return name == "cube" || name == "sphere" || name == "cylinder" || name == "capsule" || name == "cone" || name == "plane";
}

// The lock is held while building too, so threads asking together get the same mesh, and its
// coarse twin is attached before anyone else can see it.
std::shared_ptr<const Mesh> primitiveMesh(std::string_view name) {
    static std::mutex mu;
    static std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> cache;
    std::lock_guard lock(mu);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<Mesh> m;
    // Round shapes get a coarse twin for the distance, where their facets are a pixel or two.
    if (name == "cube")
        m = makeCube();
    else if (name == "sphere")
        (m = makeSphere())->lowDetail = makeSphere(6, 10);
    else if (name == "cylinder")
        (m = makeCylinder())->lowDetail = makeCylinder(8);
    else if (name == "capsule")
        (m = makeCapsule())->lowDetail = makeCapsule(3, 10);
    else if (name == "cone")
        (m = makeCone())->lowDetail = makeCone(8);
    else if (name == "plane")
        m = makePlane();
    // Unknown names are not cached; each such request runs through the comparisons again.
    if (!m) return nullptr;
    cache.emplace(std::string(name), m);
    return m;
}

}  // namespace glom
