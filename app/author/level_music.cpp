// The level's music and settings: a music player on an object of its own that plays the preset's
// playlist in order with the name panel in the top right corner, the Settings that apply the
// stored quality and frame cap when the level starts (a level may be the first scene of a run),
// and the frames-per-second counter, which removes itself when one came along from an earlier
// scene. The counter and its place match the menus' (tools/scenes/settings_scenes.py).
#include "app/author/level.h"

namespace glom::author {

namespace {

const Color kNamePanel{0.08f, 0.1f, 0.16f, 0.82f};
const Color kAccent{0.99f, 0.64f, 0.07f, 1};
const Color kCounter{1.0f, 0.88f, 0.54f, 1};

Json musicTextObject(const std::string& name, Json rectangle, Json lbl) {
    Json o = object(name);
    o["components"] = Json::array({std::move(rectangle), std::move(lbl)});
    return o;
}

// Top right, under the frame counter and the coin counter with its alert (which reach 437
// reference pixels down): the bottom of a phone held either way is the thumbs' (sticks and Jump),
// the middle the ball's, the top left the mass texts, the top centre the power-up bars. Narrow
// enough to stay clear of the category message in landscape.
Json namePanel() {
    Json panel = object("NowPlaying");
    panel["components"] = Json::array({rect({1, 1}, {1, 1}, {1, 1}, {-36, -445}, {480, 76}), image(kNamePanel)});
    panel["children"].push_back(
        musicTextObject("Note", rectAt({0.5f, 0.5f}, {-195, 0}, {60, 70}), label("\u266a", 44, kAccent, "center", true)));
    panel["children"].push_back(
        musicTextObject("Name", rectAt({0.5f, 0.5f}, {35, 0}, {380, 60}), label("", 34, Color{1, 1, 1, 1}, "left", true)));
    return panel;
}

Json musicPlayer(const Preset& p) {
    Json playlist = Json::array();
    for (const std::string& track : p.music) playlist.push_back({{"enabled", true}, {"track", track}});
    Json music = object("Music");
    music["components"] = Json::array({{{"type", "AudioSource"}, {"volume", 0.45}},
                                       {{"type", "MusicPlayer"},
                                        {"trackText", "Canvas/NowPlaying/Name"},
                                        {"playRandomClips", false},
                                        {"messageOnPlaying", true},
                                        {"Playlist", playlist}}});
    return music;
}

// Light text on a dark backdrop, readable over a bright level and a dark menu alike.
Json counterLabel() {
    Json l = label("", 30, kCounter, "right", true);
    l["backdrop"] = color(Color{0.08f, 0.1f, 0.16f, 0.75f});
    return l;
}

// Top right, under the pause button (which reaches 200 reference pixels down).
Json fpsCounter() {
    Json counter = object("FPSCounter");
    counter["components"] = Json::array({{{"type", "Canvas"}, {"referenceResolution", vec2({1920, 1080})}, {"sortOrder", 50}},
                                         {{"type", "FPSCounter"}, {"_fpsText", "FPSCounter/Text"}}});
    counter["children"].push_back(musicTextObject("Text", rect({1, 1}, {1, 1}, {1, 1}, {-36, -212}, {200, 44}), counterLabel()));
    return counter;
}

void addMusicAndSettings(LevelContext& ctx) {
    ctx.canvas["children"].push_back(namePanel());
    ctx.objects.push_back(musicPlayer(ctx.preset));
    ctx.objects.push_back(Json{{"name", "Settings"}, {"components", Json::array({{{"type", "Settings"}}})}});
    ctx.objects.push_back(fpsCounter());
}

const LevelPartRegistration musicPart(900, "music", addMusicAndSettings);

}  // namespace

}  // namespace glom::author
