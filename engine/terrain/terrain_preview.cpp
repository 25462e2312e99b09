/*
 * Paints a terrain into an RGBA picture on the CPU and writes it out as a PNG. Layer and grass
 * textures are loaded up front; each pixel is then mapped to normalised terrain coordinates,
 * blended from the layer weights, possibly overwritten by a grass speckle and finally shaded by
 * its normal. Trees go on in a second pass over the finished ground, so they take no slope shading
 * and later ones cover earlier ones. The loaded images and grass colours run parallel to the
 * terrain's own lists, so a failed load still takes its slot.
 */
#include "engine/terrain/terrain_preview.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/image_file.h"

namespace glom {

namespace {

// Four bytes per pixel, rows from the top. A size of zero marks a failed load; check ok() before
// at(), which would index an empty vector.
struct Image {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    bool ok() const { return w > 0 && h > 0; }
    Vec3 at(float u, float v) const {  // repeating
        u -= std::floor(u);
        v -= std::floor(v);
        // v runs upwards and rows run down: in a picture 4 high, v = 0.25 gives row 3. v = 0 gives
        // row 4, one past the end, which the min pulls back.
        int x = std::min(w - 1, int(u * float(w))), y = std::min(h - 1, int((1 - v) * float(h)));
        const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        return Vec3(p[0], p[1], p[2]) / 255.0f;
    }
    Vec3 average() const {
        Vec3 s(0);
        for (std::size_t i = 0; i + 3 < px.size(); i += 4) s += Vec3(px[i], px[i + 1], px[i + 2]);
        // Alpha is ignored, so transparent texels count with whatever colour they hold. The max
        // avoids dividing by zero for an empty picture.
        return s / (255.0f * float(std::max<std::size_t>(1, px.size() / 4)));
    }
};

Image load(const std::string& assetsDir, const std::string& path) {
    Image img;
    if (path.empty()) return img;
    std::string file = !path.empty() && path[0] == '/' ? path : assetsDir + "/" + path;
    const ImageFile f(file, 4);
    if (!f.ok()) return img;
    img.w = f.width();
    img.h = f.height();
    img.px.assign(f.pixels(), f.pixels() + std::size_t(img.w) * img.h * 4);
    return img;
}

}  // namespace

TerrainPicture renderTerrainPreview(const TerrainData& d, int pixels, const std::string& assetsDir) {
    TerrainPicture pic;
    Vec3 size = d.size();
    pixels = std::clamp(pixels, 16, 4096);
    float longer = std::max(size.x, size.z);
    // Written as a negation so that a NaN in `longer` takes the fallback too.
    if (!(longer > 0)) size = Vec3(1, 1, 1), longer = 1;
    // A 256 by 128 terrain at 512 pixels becomes 512 by 256; the max keeps a very narrow terrain
    // at least one pixel wide.
    pic.width = std::max(1, int(std::lround(pixels * size.x / longer)));
    pic.height = std::max(1, int(std::lround(pixels * size.z / longer)));
    pic.rgba.assign(std::size_t(pic.width) * pic.height * 4, 255);

    std::vector<Image> layerImages;
    for (const TerrainLayer& l : d.terrainLayers()) layerImages.push_back(load(assetsDir, l.texture));
    std::vector<Vec3> grassColours;
    for (const DetailPrototype& p : d.detailPrototypes()) {
        Image img = load(assetsDir, p.texture);
        // The factor can push a channel past 1; the clamp after shading brings it back.
        grassColours.push_back(img.ok() ? img.average() * 1.1f : Vec3(0.3f, 0.6f, 0.2f));
    }
    const Vec3 sun = glm::normalize(Vec3(-0.5f, 0.8f, 0.35f));
    const int layers = d.alphamapLayers();
    const int ar = d.alphamapResolution();
    const int dr = d.detailWidth();

    for (int py = 0; py < pic.height; ++py) {
        for (int px = 0; px < pic.width; ++px) {
            float u = (float(px) + 0.5f) / float(pic.width);
            // Sampled at pixel centres and flipped, so row 0 is the far edge: with 4 rows it reads
            // v = 0.875.
            float v = 1.0f - (float(py) + 0.5f) / float(pic.height);
            float wx = u * size.x, wz = v * size.z;
            Vec3 c(0);
            float total = 0;
            int ax = std::min(ar - 1, int(u * float(ar))), az = std::min(ar - 1, int(v * float(ar)));
            for (int l = 0; l < layers; ++l) {
                float w = std::max(0.0f, d.alphamap(ax, az, l));
                if (w <= 0) continue;
                const TerrainLayer& tl = d.terrainLayers()[std::size_t(l)];
                // With a tile of 15 units, world x = 40 gives 2.67, which at() wraps to 0.67.
                // Unreadable textures get greys from 0.35 to 0.65 that repeat every four layers.
                Vec3 t = layerImages[std::size_t(l)].ok() ? layerImages[std::size_t(l)].at(wx / std::max(tl.tileSize.x, 1e-3f),
                                                                                           wz / std::max(tl.tileSize.y, 1e-3f))
                                                          : Vec3(0.35f + 0.1f * float(l % 4));
                c += t * w;
                total += w;
            }
            if (total <= 0) {
                // No layers: colour by height, low to high.
                float h = size.y > 0 ? d.getInterpolatedHeight(u, v) / size.y : 0;
                c = glm::mix(Vec3(0.25f, 0.45f, 0.2f), Vec3(0.85f, 0.85f, 0.8f), std::clamp(h, 0.0f, 1.0f));
            } else if (total < 1) {
                // Missing weight is filled with grey: a total of 0.6 adds 0.12 to each channel.
                c += Vec3(0.3f) * (1 - total);
            }
            if (dr > 0) {
                int gx = std::min(dr - 1, int(u * float(dr))), gz = std::min(dr - 1, int(v * float(dr)));
                for (std::size_t k = 0; k < grassColours.size(); ++k) {
                    int density = d.detail(gx, gz, int(k));
                    if (density <= 0) continue;
                    // Speckles: a hash of the pixel decides, more of them for higher densities.
                    unsigned hsh = unsigned(px) * 73856093u ^ unsigned(py) * 19349663u ^ unsigned(k) * 83492791u;
                    hsh = (hsh ^ (hsh >> 13)) * 0x5bd1e995u;
                    // Density 5 covers about 30% of the pixels; from 15 on the cap holds it at
                    // 85%, so some ground still shows. Later kinds overwrite earlier ones.
                    if (float(hsh >> 24) / 255.0f < std::min(0.85f, 0.06f * float(density))) c = grassColours[k];
                }
            }
            Vec3 n = d.getInterpolatedNormal(u, v);
            // Slopes facing away from the sun keep 0.55; flat ground gets about 0.99 and a slope
            // facing it squarely 1.1.
            float shade = 0.55f + 0.55f * std::max(0.0f, glm::dot(n, sun));
            c = glm::clamp(c * shade, Vec3(0), Vec3(1));
            std::uint8_t* p = &pic.rgba[(std::size_t(py) * pic.width + px) * 4];
            p[0] = std::uint8_t(c.x * 255.0f + 0.5f);
            p[1] = std::uint8_t(c.y * 255.0f + 0.5f);
            p[2] = std::uint8_t(c.z * 255.0f + 0.5f);
            p[3] = 255;
        }
    }

    // Trees: round crowns of about two world units, in their tints, with a dark rim.
    const float pxPerUnit = float(pic.width) / std::max(size.x, 1e-3f);
    for (const TreeInstance& t : d.treeInstances()) {
        if (t.prototypeIndex < 0 || t.prototypeIndex >= int(d.treePrototypes().size())) continue;
        float cx = t.position.x * float(pic.width), cy = (1 - t.position.z) * float(pic.height);
        // At 2 pixels per unit a tree of width 1 gets a radius of 2.4; the minimum keeps trees
        // visible on large terrains.
        float r = std::max(1.5f, 1.2f * t.widthScale * pxPerUnit);
        Vec3 tint = Vec3(t.color[0], t.color[1], t.color[2]) / 255.0f;
        Vec3 crown = Vec3(0.16f, 0.42f, 0.14f) * tint * 1.4f;
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
                if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) continue;
                float dist = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                if (dist > r) continue;
                // The outermost pixel is the rim; inside it the crown fades from 1.15 at the
                // centre towards 0.8.
                Vec3 col = dist > r - 1 ? crown * 0.45f : crown * (1.15f - 0.35f * dist / r);
                col = glm::clamp(col, Vec3(0), Vec3(1));
                std::uint8_t* p = &pic.rgba[(std::size_t(y) * pic.width + x) * 4];
                p[0] = std::uint8_t(col.x * 255.0f);
                p[1] = std::uint8_t(col.y * 255.0f);
                p[2] = std::uint8_t(col.z * 255.0f);
            }
    }
    return pic;
}

// Writes beside the target and renames, so a failed write leaves an existing picture untouched.
// Both failure paths remove the temporary file.
bool writeTerrainPreview(const TerrainPicture& pic, const std::string& path, std::string* error) {
    std::string tmp = path + ".tmp";
    if (!writePngFile(tmp, pic.rgba.data(), pic.width, pic.height)) {
        if (error) *error = path + ": cannot be written";
        std::remove(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = path + ": cannot be replaced";
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace glom
