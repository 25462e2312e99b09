/*
 * Holds the GLSL text of the mesh, depth, sky, particle and interface programs and hands it out as
 * complete sources, ready to compile. Each source is stored without a version line; the header for
 * desktop GL or GLSL ES goes in front when a program is asked for. The mesh program also gets a
 * block of feature macros between header and source. Its feature set is folded first, so that sets
 * which would draw the same thing share one variant. Nothing here calls GL or keeps state: a
 * result depends on the arguments alone.
 */
#include "engine/render/shaders.h"

#include <cstring>
#include <stdexcept>

namespace glom::shaders {

namespace {

const char* kDesktopHeader = "#version 330 core\n";
// GLSL ES gives fragment shaders no default precision for float or sampler2DShadow, so the
// fragment sources would not compile on a phone without these lines. The version line must come
// before everything else in a shader, which is why the sources below start without one.
const char* kEsHeader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2DShadow;\n";

// Lit meshes, drawn instanced: a model matrix and a colour per instance. The outline look
// draws the rim first, in the rim variant: pushed out along the normals in a flat colour with
// front faces culled; then the object itself. Each variant leaves out what it does not draw (see
// meshVariant below).
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec3 aSmooth;
layout(location = 9) in float iFade;
uniform mat4 uViewProj;
out vec3 vNormal;
out float vFade;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
#if GLOM_SHADOWS
uniform mat4 uLightViewProj;
out vec4 vLightPos;
#endif
#if GLOM_RIM
uniform float uExtrude;
uniform float uAspect;
#endif
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(model) * aNormal;
    vUv = aUv;
    vColor = iColor;
    vFade = iFade;
#if GLOM_SHADOWS
    vLightPos = uLightViewProj * world;
#endif
    gl_Position = uViewProj * world;
#if GLOM_RIM
    if (uExtrude > 0.0) {
        // The rim keeps one width on screen, near or far: push the vertex out across the screen
        // along its shared normal, by a share of the screen's height.
        vec4 tip = uViewProj * vec4(world.xyz + normalize(mat3(model) * aSmooth), 1.0);
        vec2 dir = tip.xy / max(tip.w, 1e-4) - gl_Position.xy / max(gl_Position.w, 1e-4);
        if (dot(dir, dir) > 1e-12) dir = normalize(vec2(dir.x * uAspect, dir.y));
        gl_Position.xy += vec2(dir.x / uAspect, dir.y) * uExtrude * gl_Position.w;
    }
#endif
}
)";

// shadowFactor maps the light-space position from -1..1 to 0..1 and averages nine depth
// comparisons around it; a point outside the map counts as lit. The bias grows as the surface
// turns from the light, so that it does not shadow itself: 0.0008 when facing it, 0.00125 at a dot
// product of 0.5, 0.0025 at a right angle. The see-through discard comes before the rim branch, so
// a rim thins out by the same pattern as its object.
const char* kMeshFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
in float vFade;
)" GLOM_LIGHT_AND_FOG_GLSL R"(
#if GLOM_TEXTURE
uniform sampler2D uTex;
#endif
#if GLOM_SHADOWS
in vec4 vLightPos;
uniform sampler2DShadow uShadow;
#endif
#if GLOM_RIM
uniform vec4 uFlatColor;
#endif
out vec4 fragColor;
)" GLOM_SEE_THROUGH_GLSL R"(
float shadowFactor(vec3 n) {
#if GLOM_SHADOWS
    vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float bias = max(0.0025 * (1.0 - dot(n, -uLightDir)), 0.0008);
    vec2 texel = 1.0 / vec2(textureSize(uShadow, 0));
    float lit = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            lit += texture(uShadow, vec3(p.xy + vec2(float(x), float(y)) * texel, p.z - bias));
    return lit / 9.0;
#else
    return 1.0;
#endif
}

void main() {
#if GLOM_SEE_THROUGH
    // Screen-door see-through: what stands before the ball never hides it and needs no sorting.
    if (vFade > 0.0 && seeThroughDrops(vFade)) discard;
#endif
#if GLOM_RIM
    fragColor = uFlatColor;
#else
    vec3 n = normalize(vNormal);
    vec4 base = vColor;
#if GLOM_TEXTURE
    base *= texture(uTex, vUv);
#endif
    float diffuse = max(dot(n, -uLightDir), 0.0) * shadowFactor(n);
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 h = normalize(v - uLightDir);
    // The 32nd power by five squarings: a software rasterizer's pow() is a log and an exp.
    float spec = max(dot(n, h), 0.0);
    spec *= spec;
    spec *= spec;
    spec *= spec;
    spec *= spec;
    spec *= spec;
    spec *= 0.18 * diffuse;
    vec3 rgb = base.rgb * (uAmbient + uLightColor * diffuse) + uLightColor * spec;
    fragColor = vec4(fogged(rgb, vWorld), base.a);
#endif
}
)";

// Depth only, for the shadow map.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
}
)";

const char* kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// The sky: one triangle over the screen; the colour follows the height of the view ray.
const char* kSkyVertex = R"(
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 farPoint = uInvViewProj * vec4(p, 1.0, 1.0);
    vec4 nearPoint = uInvViewProj * vec4(p, -1.0, 1.0);
    vDir = farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w;
    gl_Position = vec4(p, 0.999, 1.0);
}
)";

// The direction is normalized per pixel because interpolation changes its length. A level view ray
// (y = 0) gives t of about 0.026, nearly the pure horizon colour; at y = 0.75 and above the sky is
// all uTop.
const char* kSkyFragment = R"(
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    // Eased on both sides of the horizon, so the sky has no visible seam where it meets it.
    float t = smoothstep(-0.08, 0.75, normalize(vDir).y);
    fragColor = vec4(mix(uHorizon, uTop, t), 1.0);
}
)";

// Camera-facing particle quads, one instance per particle.
const char* kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vLocal;
out vec4 vColor;
void main() {
    vec3 p = iPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w;
    vLocal = aCorner * 2.0;
    vColor = iColor;
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// vLocal is twice the corner offset, so the disc's radius is half of iPosSize.w. Alpha falls with
// the square of the distance: 0.75 of full at r = 0.5, nothing at the rim.
const char* kParticleFragment = R"(
in vec2 vLocal;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(vLocal);
    if (r > 1.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * (1.0 - r * r));
}
)";

// Interface quads in window pixels: plain or rounded rectangles, circles, textures (labels,
// images), cut from the left by a fill amount.
const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
uniform vec4 uRect;
uniform vec2 uScreen;
out vec2 vLocal;
void main() {
    vLocal = aPos;
    vec2 px = uRect.xy + aPos * uRect.zw;
    gl_Position = vec4(px / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Edges are softened over one pixel from a distance in pixels. For a 100x40 rectangle of radius
// 10, the middle of the left edge has q = (10, -10) and dist = 0, so half alpha; the very corner
// has q = (10, 10) and dist of about 4.1, so it is dropped. The texture's v is flipped against
// vLocal.y.
const char* kUiFragment = R"(
in vec2 vLocal;
uniform vec4 uColor;
uniform float uFill;
uniform int uShape;
uniform float uRadius;
uniform vec2 uSizePx;
uniform int uHasTex;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    if (vLocal.x > uFill) discard;
    vec4 c = uColor;
    if (uHasTex != 0) c *= texture(uTex, vec2(vLocal.x, 1.0 - vLocal.y));
    vec2 px = vLocal * uSizePx;
    if (uShape == 1) {
        vec2 d = (vLocal - 0.5) * uSizePx;
        float r = min(uSizePx.x, uSizePx.y) * 0.5;
        c.a *= clamp(r - length(d) + 0.5, 0.0, 1.0);
    } else if (uRadius > 0.0) {
        vec2 q = abs(px - uSizePx * 0.5) - (uSizePx * 0.5 - vec2(uRadius));
        float dist = length(max(q, 0.0)) - uRadius;
        c.a *= clamp(0.5 - dist, 0.0, 1.0);
    }
    if (c.a <= 0.0) discard;
    fragColor = c;
}
)";

struct Entry {
    const char* name;
    const char* vertex;
    const char* fragment;
};
// The sources are stored without a header. all() passes over the mesh row and get() answers "mesh"
// before it searches here, because the mesh sources test macros that only withDefines writes.
const Entry kPrograms[] = {
    {"mesh", kMeshVertex, kMeshFragment}, {"depth", kDepthVertex, kDepthFragment},
    {"sky", kSkyVertex, kSkyFragment},    {"particle", kParticleVertex, kParticleFragment},
    {"ui", kUiVertex, kUiFragment},
};

// Names for the variants, as file names and in error messages.
const char* const kMeshVariantNames[kMeshVariants] = {
    "mesh",
    "mesh-shadows",
    "mesh-texture",
    "mesh-shadows-texture",
    "mesh-seethrough",
    "mesh-shadows-seethrough",
    "mesh-texture-seethrough",
    "mesh-shadows-texture-seethrough",
    "mesh-rim",
    "mesh-rim-shadows",
    "mesh-rim-texture",
    "mesh-rim-shadows-texture",
    "mesh-rim-seethrough",
    "mesh-rim-shadows-seethrough",
    "mesh-rim-texture-seethrough",
    "mesh-rim-shadows-texture-seethrough",
};

// Puts the header first, as the version line demands, then the macros, then the source.
std::string withDefines(const char* source, bool es, unsigned features) {
    std::string out = es ? kEsHeader : kDesktopHeader;
    const struct {
        const char* name;
        unsigned bit;
    } defines[] = {{"GLOM_SHADOWS", kMeshShadows},
                   {"GLOM_TEXTURE", kMeshTexture},
                   {"GLOM_SEE_THROUGH", kMeshSeeThrough},
                   {"GLOM_RIM", kMeshRim}};
    // A feature that is off is still defined, as 0, since the sources test the macros with #if and
    // not with #ifdef.
    for (const auto& d : defines) {
        out.append("#define ").append(d.name).append(features & d.bit ? " 1\n" : " 0\n");
    }
    out.append(source);
    return out;
}

}  // namespace

// Folding an already folded set changes nothing, and all() relies on that to tell real variants
// from duplicates. Example: rim, see-through and shadows (8 + 4 + 1 = 13) fold to 12, rim with
// see-through.
unsigned meshVariant(unsigned features) {
    // The rim is one flat colour: light, shadow and texture have no part in it.
    if (features & kMeshRim) features &= ~(kMeshShadows | kMeshTexture);
    // Drops unknown higher bits, so that the result can index kMeshVariantNames.
    return features & (kMeshVariants - 1);
}

// The name table is ordered by the feature bits: 5 is shadows (1) plus see-through (4),
// "mesh-shadows-seethrough". A new or reordered bit needs the table changed with it.
Program mesh(unsigned features, bool es) {
    const unsigned f = meshVariant(features);
    return Program{kMeshVariantNames[f], withDefines(kMeshVertex, es, f), withDefines(kMeshFragment, es, f)};
}

std::vector<Program> all(bool es) {
    std::vector<Program> out;
    for (const Entry& e : kPrograms)
        if (std::strcmp(e.name, "mesh") != 0) out.push_back(get(e.name, es));
    // Only sets that fold to themselves are built: 0 to 7, 8 and 12. With the four other programs
    // that makes 14.
    for (unsigned f = 0; f < kMeshVariants; ++f)
        if (meshVariant(f) == f) out.push_back(mesh(f, es));
    return out;
}

std::string withHeader(const char* source, bool es) { return std::string(es ? kEsHeader : kDesktopHeader) + source; }

// The result for "mesh" carries its variant's name, "mesh-shadows-texture-seethrough", not the
// name asked for. An unknown name throws.
Program get(const char* name, bool es) {
    if (std::strcmp(name, "mesh") == 0) return mesh(kMeshShadows | kMeshTexture | kMeshSeeThrough, es);
    for (const Entry& e : kPrograms)
        if (std::strcmp(e.name, name) == 0) return Program{e.name, withHeader(e.vertex, es), withHeader(e.fragment, es)};
    throw std::invalid_argument(std::string("no shader program '") + name + "'");
}

}  // namespace glom::shaders
