/*
 * Turns a list of texture records into terrain layers and a grid of blend weights, and hands both
 * to the active terrain. Generation checks the list and replaces the layers first, then walks the
 * alphamap cell by cell, reading height and steepness back from the terrain. Layer order must stay
 * equal to list order, because the weighting looks up each record by its layer number. Clearing is
 * the same run over an empty list.
 */
#include "game/MapGenerator/Generators/textures_generator.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "game/MapGenerator/Generators/generator_common.h"
#include "game/MapGenerator/Generators/optional_field.h"

namespace glom {

void _Texture::describe(RecordFields<_Texture>& f) {
    f.field("Texture", &_Texture::Texture);
    f.field("Color", &_Texture::Color);
    f.field("Tilesize", &_Texture::Tilesize);
    f.field("Type", &_Texture::Type);
    f.field("HeightCurve", &_Texture::HeightCurve);
    f.field("AngleCurve", &_Texture::AngleCurve);
}

void TexturesGenerator::Generate() {
    if (!textures) throw std::runtime_error("Textures list not setted");
    TerrainData& data = generators::activeTerrainData(*this);
    const std::vector<std::optional<_Texture>>& list = *textures;
    std::vector<TerrainLayer> layers;
    layers.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) throw std::runtime_error("textures[" + std::to_string(i) + "] is empty");
        // The terrain file could not hold it.
        if (!std::isfinite(list[i]->Tilesize.x) || !std::isfinite(list[i]->Tilesize.y))
            throw std::runtime_error("textures[" + std::to_string(i) + "].Tilesize must be a finite number");
        layers.push_back(TerrainLayer{list[i]->Texture, list[i]->Tilesize});
    }
    // An empty slot or a non-finite tile size has thrown by now, so such a list leaves the
    // terrain's layers as they were.
    data.setTerrainLayers(std::move(layers));

    // A mismatch is only logged; painting goes on at the alphamap's own resolution.
    if (data.size().x != static_cast<float>(data.alphamapResolution()))
        log().error("terrainData.alphamapResolution must fit terrain size");

    const int width = data.alphamapWidth(), height = data.alphamapHeight(), count = data.alphamapLayers();
    Grid3<float> a(width, height, count, 0.0f);
    const float H = data.size().y;
    const int R = data.heightmapResolution();
    for (int ai = 0; ai < height; ++ai) {
        for (int b = 0; b < width; ++b) {
            float h = data.getHeight(ai, b);
            float s =
                data.getSteepness(static_cast<float>(ai) / static_cast<float>(R), static_cast<float>(b) / static_cast<float>(R));
            for (int i = 0; i < count; ++i) {
                const _Texture& t = *list[static_cast<std::size_t>(i)];
                if (t.Type == 1 || t.Type == 0) {
                    const Curve& curve = t.Type == 1 ? t.AngleCurve : t.HeightCurve;
                    if (curve.empty())
                        throw std::runtime_error("textures[" + std::to_string(i) + "]." +
                                                 (t.Type == 1 ? "AngleCurve" : "HeightCurve") + " has no keys");
                    // Curves are read at fractions: a 45 degree slope at 0.5, a height of 30 on a
                    // terrain 120 high at 0.25.
                    float v = t.Type == 1 ? curve.evaluate(s / 90.0f) : curve.evaluate(h / H);
                    a.at(b, ai, i) = v;
                    // With weights 1, 0.25 and 0.5 in list order, layer 0 goes from 1 to 0.75 to
                    // 0.375 and layer 1 from 0.25 to 0.125, so the three still add up to 1.
                    for (int k = 0; k < i; ++k) a.at(b, ai, k) = a.at(b, ai, k) * (1.0f - v);
                }
                if (a.at(b, ai, i) > 1.0f) a.at(b, ai, i) = 1.0f;
            }
        }
    }
    data.setAlphamaps(0, 0, a);
}

void TexturesGenerator::Clear() {
    // Empty rather than null, as Generate throws on a null list.
    textures = std::vector<std::optional<_Texture>>{};
    Generate();
}

static const TypeRegistration<TexturesGenerator> texturesGeneratorReg("TexturesGenerator", [](auto& t) {
    t.field("textures", &TexturesGenerator::textures);
    t.op("Generate", &TexturesGenerator::Generate);
    t.op("Clear", &TexturesGenerator::Clear);
});

}  // namespace glom
