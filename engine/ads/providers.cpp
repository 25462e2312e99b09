/*
 * Two ad providers that show advertisements and report their end to the ad service. The scripted
 * one only remembers readiness and the last id, and a caller decides when an advertisement ends.
 * The local one runs on time: frame() advances the clock since initialisation, which decides
 * readiness, and the countdown of the advertisement on show. present() opens an overlay, and a
 * click on its button leads through skip() or close() to finish(), which hides it and reports the
 * id to the service. The banner is redrawn from the service's banner state and gives way while a
 * full-screen advertisement is showing.
 */
#include "engine/ads/providers.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/scene/scene_access.h"
#include "engine/scene/scene_file.h"
#include "engine/scene/world.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace glom {

// --- scripted --------------------------------------------------------------------------------------

bool ScriptedAdProvider::isReady(const std::string& placement) {
    // A placement that was never set counts as not ready, and looking it up adds no entry.
    auto it = ready_.find(placement);
    return it != ready_.end() && it->second;
}

void ScriptedAdProvider::present(const std::string&, std::uint64_t id) { lastShown_ = id; }

// Closes the id on show, or the last one presented when nothing is on show. After advertisement 3
// has closed, a second call reports 3 again, which the service no longer has on show, so the
// result is false.
bool ScriptedAdProvider::complete(ShowResult result) {
    std::uint64_t id = service_.onShowId();
    return service_.closed(id ? id : lastShown_, result);
}

// --- local settings --------------------------------------------------------------------------------

LocalAdSettings LocalAdSettings::defaults() {
    LocalAdSettings s;
    s.readyAfter = {{"BannerBottom", 1.0}, {"video", 2.0}, {"rewardedVideo", 3.0}};
    s.messages = {"Tip: big things unlock as you grow. Keep rolling!", "Try Survival mode: your ball shrinks every second.",
                  "Spend your coins in the Shop for a bigger start.", "Four hidden eggs in every level. Found them all?"};
    return s;
}

// Settings start from defaults(), so a key missing from the file keeps its default. An unknown key
// or a value of the wrong type throws, and the caller then gets no half-filled settings.
LocalAdSettings LocalAdSettings::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    // With exceptions turned off, a syntax error gives a discarded value, so the next line can
    // report it together with the file name.
    Json doc = Json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error(file.string() + ": not a JSON object");
    LocalAdSettings s = defaults();
    auto number = [&](const Json& v, const std::string& path) {
        if (!v.is_number() || !std::isfinite(v.get<double>()))
            throw std::runtime_error(file.string() + ": " + path + ": expected a number");
        return v.get<double>();
    };
    for (auto& [key, value] : doc.items()) {
        if (key == "readyAfter") {
            if (!value.is_object())
                throw std::runtime_error(file.string() + ": readyAfter: expected an object of placement: seconds");
            // The file's table replaces the default one instead of merging with it. A file that
            // lists only "video" leaves "rewardedVideo" unlisted, and so ready as soon as the
            // provider is initialised.
            s.readyAfter.clear();
            for (auto& [placement, seconds] : value.items()) s.readyAfter[placement] = number(seconds, "readyAfter." + placement);
        } else if (key == "videoSeconds") {
            s.videoSeconds = number(value, key);
            if (s.videoSeconds < 0) throw std::runtime_error(file.string() + ": videoSeconds: expected 0 or more");
        } else if (key == "skipAfterSeconds") {
            // A negative value is accepted and acts like 0: the elapsed time starts at 0, so the
            // skip control is there from the start.
            s.skipAfterSeconds = number(value, key);
        } else if (key == "messages") {
            if (!value.is_array() || value.empty())
                throw std::runtime_error(file.string() + ": messages: expected a list of texts");
            s.messages.clear();
            for (auto& m : value) {
                if (!m.is_string()) throw std::runtime_error(file.string() + ": messages: expected a list of texts");
                s.messages.push_back(m.get<std::string>());
            }
        } else {
            throw std::runtime_error(file.string() + ": unknown setting '" + key + "'");
        }
    }
    return s;
}

// --- local provider --------------------------------------------------------------------------------

namespace {

Json rect(Json anchorMin, Json anchorMax, Json pivot, Json pos, Json size) {
    return {{"type", "RectTransform"}, {"anchorMin", anchorMin},  {"anchorMax", anchorMax},
            {"pivot", pivot},          {"anchoredPosition", pos}, {"sizeDelta", size}};
}
// Anchors and pivot all sit in the middle, so x and y are the offset of the element's centre from
// its parent's centre.
Json centered(float x, float y, float w, float h) { return rect({0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {x, y}, {w, h}); }
Json text(const std::string& name, Json r, const std::string& t, int size, const char* colour, bool bold = false) {
    return {{"name", name},
            {"components",
             Json::array({r, {{"type", "Label"}, {"text", t}, {"fontSize", size}, {"color", colour}, {"bold", bold}}})}};
}

// Builds live objects from scene-format JSON: the overlay is ordinary interface, drawn and hit
// tested like any screen of the game.
SceneObject& buildLive(World& world, const Json& object) {
    // The scene is staged first and checked before anything goes live. Exactly one root must come
    // out; anything else is a mistake in the JSON built here, hence logic_error.
    StagedScene staged;
    std::string error;
    Json doc = {{"objects", Json::array({object})}};
    if (!buildSceneFromJson(world, doc, "<advertisement>", staged, error) || staged.roots.size() != 1)
        throw std::logic_error("advertisement overlay: " + error);
    // The staged commit steps run before the root goes live, and the root is then kept across
    // scene loads.
    for (auto& c : staged.commit) c();
    SceneObject& root = *staged.roots.front();
    SceneAccess::goLive(world, root);
    world.dontDestroyOnLoad(root);
    return root;
}

}  // namespace

LocalAdProvider::LocalAdProvider(World& world, AdService& service, LocalAdSettings settings)
    : world_(world), service_(service), settings_(std::move(settings)) {}

LocalAdProvider::~LocalAdProvider() = default;

void LocalAdProvider::initialize(const std::string&, bool) {
    // A network gets ready once, from its first initialisation; later scenes initialise again.
    if (initialized_) return;
    initialized_ = true;
    sinceInit_ = 0;
}

bool LocalAdProvider::isReady(const std::string& placement) {
    if (!initialized_) return false;
    auto it = settings_.readyAfter.find(placement);
    if (it == settings_.readyAfter.end()) return true;
    return it->second >= 0 && sinceInit_ >= it->second;
}

// The index wraps around the list: with four messages, 5 picks the second one. The fallback text
// also keeps an empty list from causing a division by zero.
const std::string& LocalAdProvider::message(std::size_t i) const {
    static const std::string none = "Glom";
    return settings_.messages.empty() ? none : settings_.messages[i % settings_.messages.size()];
}

// Built on first use and then reused through overlay_; if that reference no longer yields an
// object, the overlay is built again. The object names matter, since present() and frame() look
// the labels and the button up by path.
SceneObject& LocalAdProvider::overlayObject() {
    if (SceneObject* o = overlay_.get()) return *o;
    const Json stretch = rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0});
    Json skipControl = {
        {"name", "Skip"},
        {"components",
         Json::array({centered(0, -330, 420, 110), {{"type", "Image"}, {"color", "#fca311"}}, {{"type", "Button"}}})},
        {"children", Json::array({text("Caption", stretch, "Skip", 48, "#14213d", true)})}};
    Json overlay = {
        {"name", "Advertisement"},
        {"components", Json::array({{{"type", "Canvas"}, {"sortOrder", 900}}})},
        {"children",
         Json::array({{{"name", "Backdrop"}, {"components", Json::array({stretch, {{"type", "Image"}, {"color", "#0b1226f2"}}})}},
                      {{"name", "Card"},
                       {"components", Json::array({centered(0, 40, 1000, 560), {{"type", "Image"}, {"color", "#1f2f52"}}})}},
                      text("Title", centered(0, 230, 900, 90), "Advertisement", 60, "#fca311", true),
                      text("Message", centered(0, 60, 880, 220), "", 44, "#ffffff"),
                      text("Countdown", centered(0, -110, 900, 80), "", 40, "#c9d6ea"),
                      skipControl})}};
    SceneObject& root = buildLive(world_, overlay);
    if (auto* b = world_.find("Advertisement/Skip"))
        b->getComponent<Button>()->addListener([this] {
            // One button serves both purposes, and the countdown at the moment of the click
            // decides which. This matches the caption that frame() puts on it.
            if (remaining_ <= 0)
                close();
            else
                skip();
        });
    overlay_ = &root;
    return root;
}

SceneObject& LocalAdProvider::bannerObject() {
    if (SceneObject* o = banner_.get()) return *o;
    const Json stretch = rect({0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0});
    Json strip = {{"name", "Strip"},
                  {"components", Json::array({rect({0.5, 0}, {0.5, 0}, {0.5, 0}, {0, 8}, {900, 76}),
                                              {{"type", "Image"}, {"color", "#fffbeef0"}}})},
                  {"children", Json::array({text("Text", stretch, "", 30, "#14213d", true)})}};
    Json banner = {{"name", "AdBanner"},
                   {"components", Json::array({{{"type", "Canvas"}, {"sortOrder", 800}}})},
                   {"children", Json::array({strip})}};
    SceneObject& root = buildLive(world_, banner);
    banner_ = &root;
    return root;
}

void LocalAdProvider::bannerChanged() {
    const BannerState& b = service_.banner();
    // A hidden banner that was never built needs no objects, so hiding costs nothing until the
    // first show.
    if (!b.shown && !banner_) return;
    SceneObject& root = bannerObject();
    // The banner also goes inactive while a full-screen advertisement is showing. present() and
    // finish() call this method after changing showing_ so that it disappears and comes back.
    root.setActive(b.shown && !showing_);
    if (!b.shown) return;
    SceneObject* strip = world_.find("AdBanner/Strip");
    if (!strip) return;
    // The default banner keeps the first message. A placement's banner uses the one after the
    // latest full-screen advertisement: after one advertisement, which showed message 1, it shows
    // message 2.
    if (auto* label = world_.find("AdBanner/Strip/Text"))
        label->getComponent<Label>()->setText(b.isDefault ? message(0) : message(shownCount_ + 1));
    auto* r = strip->getComponent<RectTransform>();
    float ax = 0.5f, ay = 0;
    switch (b.position) {
        case BannerPosition::TopLeft:
            ax = 0, ay = 1;
            break;
        case BannerPosition::TopCenter:
            ax = 0.5f, ay = 1;
            break;
        case BannerPosition::TopRight:
            ax = 1, ay = 1;
            break;
        case BannerPosition::Center:
            ax = 0.5f, ay = 0.5f;
            break;
        case BannerPosition::BottomLeft:
            ax = 0, ay = 0;
            break;
        case BannerPosition::BottomCenter:
            ax = 0.5f, ay = 0;
            break;
        case BannerPosition::BottomRight:
            ax = 1, ay = 0;
            break;
    }
    // With both anchors and the pivot on the same point, the strip's own corner or edge meets the
    // matching one of the screen. TopRight gives (1, 1), so the strip's top right corner sits in
    // the top right corner.
    r->anchorMin = r->anchorMax = r->pivot = Vec2(ax, ay);
    // Moves the strip 8 units inward from the edge: up at the bottom, down at the top, not at all
    // in the centre.
    r->anchoredPosition = Vec2(0, ay == 0 ? 8.f : ay == 1 ? -8.f : 0.f);
}

void LocalAdProvider::present(const std::string& placement, std::uint64_t id) {
    // Set before bannerChanged() below, which hides the banner only when showing_ is not 0.
    showing_ = id;
    placement_ = placement;
    remaining_ = settings_.videoSeconds;
    elapsed_ = 0;
    ++shownCount_;
    SceneObject& o = overlayObject();
    o.setActive(true);
    if (auto* m = world_.find("Advertisement/Message")) m->getComponent<Label>()->setText(message(shownCount_));
    if (auto* t = world_.find("Advertisement/Title"))
        t->getComponent<Label>()->setText(placement == "rewardedVideo" ? "Rewarded video" : "Advertisement");
    bannerChanged();
    // A step of zero seconds fills in the countdown, button and caption without using up time.
    // With the default 5 seconds the overlay opens on "Ends in 5" with the skip control hidden,
    // rather than with texts left from the previous advertisement.
    frame(0);
}

void LocalAdProvider::frame(float unscaledDt) {
    // The readiness clock goes on during an advertisement too, so other placements can become
    // ready meanwhile.
    if (initialized_) sinceInit_ += unscaledDt;
    if (!showing_) return;
    elapsed_ += unscaledDt;
    remaining_ -= unscaledDt;
    auto* countdown = world_.find("Advertisement/Countdown");
    auto* skipButton = world_.find("Advertisement/Skip");
    if (remaining_ > 0) {
        // Rounded up, so 4.2 seconds left reads 5 and 0.3 reads 1; 0 is never shown while time
        // remains.
        if (countdown)
            countdown->getComponent<Label>()->setText(fmt::format("Ends in {}", static_cast<int>(std::ceil(remaining_))));
        if (skipButton) skipButton->setActive(elapsed_ >= settings_.skipAfterSeconds);
        if (auto* cap = world_.find("Advertisement/Skip/Caption")) cap->getComponent<Label>()->setText("Skip");
    } else {
        if (countdown) countdown->getComponent<Label>()->setText("Thanks for watching");
        // The button is forced on here, even if skipAfterSeconds is longer than the video. The
        // overlay does not close by itself at the end; it waits for the click.
        if (skipButton) skipButton->setActive(true);
        if (auto* cap = world_.find("Advertisement/Skip/Caption")) cap->getComponent<Label>()->setText("Close");
    }
}

void LocalAdProvider::skip() { finish(ShowResult::Skipped); }
// Closing early counts as skipped; only a countdown that has run out gives Finished.
void LocalAdProvider::close() { finish(remaining_ <= 0 ? ShowResult::Finished : ShowResult::Skipped); }

// The single way out of an advertisement. Further calls find showing_ at 0 and do nothing, so a
// second click reports nothing.
void LocalAdProvider::finish(ShowResult r) {
    if (!showing_) return;
    // Cleared before bannerChanged(), which would otherwise keep the banner hidden.
    std::uint64_t id = std::exchange(showing_, 0);
    if (SceneObject* o = overlay_.get()) o->setActive(false);
    bannerChanged();
    // Reported last, because the completion may start another advertisement. Work done after this
    // call could hide the new overlay or lose its id.
    service_.closed(id, r);
}

}  // namespace glom
