/*
 * Plays the enabled entries of a playlist one after another, optionally showing each track's name
 * on a panel. One routine handles one track: it sets isPlaying, picks the next index, plays, waits
 * and clears the flag, and the per-frame update then starts a routine for the next track.
 */
#include "game/settings/music_player.h"

#include <stdexcept>

#include "engine/audio/audio.h"
#include "engine/core/random.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"

namespace glom {

void MusicTracks::describe(RecordFields<MusicTracks>& f) {
    f.field("enabled", &MusicTracks::enabled);
    f.field("track", &MusicTracks::track);
}

SceneObject& MusicPlayer::panel() const {
    SceneObject* p = trackText->object().parent();
    if (!p) throw std::runtime_error("trackText has no parent panel to show");
    return *p;
}

void MusicPlayer::onStart() {
    panel().setActive(false);
    GetActiveTracks();
    // Must come before the routine starts, as its first step already uses the source.
    audioSource.reset(getComponent<AudioSource>());
    // Its first step runs now, so isPlaying is already set when the first per-frame check comes.
    startRoutine(playTrack(enabledTracks));
}

void MusicPlayer::onUpdate() {
    if (!isPlaying) startRoutine(playTrack(enabledTracks));
}

void MusicPlayer::GetActiveTracks() {
    // Cleared first so that a repeated call does not list tracks twice.
    enabledTracks.clear();
    for (const MusicTracks& t : Playlist)
        if (t.enabled) enabledTracks.push_back(t);
}

void MusicPlayer::UpdateIndex() {
    const auto count = static_cast<std::int32_t>(enabledTracks.size());
    if (playRandomClips) {
        playlistIndex = random().range(0, count);
    } else {
        // Steps before playing, so three tracks run 0, 1, 2, 0. If the list has shrunk below the
        // index, the same test wraps it to 0.
        playlistIndex = playlistIndex + 1;
        if (playlistIndex >= count) playlistIndex = 0;
    }
}

Routine MusicPlayer::playTrack(std::vector<MusicTracks> tracks) {
    // Set before the first wait, or the update would start another routine every frame.
    isPlaying = true;
    UpdateIndex();
    // Covers an empty list, where the index wraps to 0 with nothing there. The flag stays set, so
    // the update does not try again each frame.
    if (playlistIndex < 0 || playlistIndex >= static_cast<std::int32_t>(tracks.size())) co_return;
    std::shared_ptr<AudioClip> clip = tracks[static_cast<std::size_t>(playlistIndex)].track;
    if (!clip) throw std::runtime_error("playlist entry " + std::to_string(playlistIndex) + " has no track");
    AudioSource& source = *audioSource;
    source.setClip(clip);
    source.play();
    if (messageOnPlaying) {
        panel().setActive(true);
        trackText->setText(clip->name());
        co_await WaitSeconds{kMessageSeconds};
        panel().setActive(false);
    }
    // This wait begins after the message time, so with messages on the next track starts
    // kMessageSeconds plus the clip's length after this one began.
    co_await WaitSeconds{clip->length()};
    isPlaying = false;
}

static const TypeRegistration<MusicPlayer> musicPlayerReg("MusicPlayer", [](auto& t) {
    t.field("trackText", &MusicPlayer::trackText);
    t.field("playRandomClips", &MusicPlayer::playRandomClips);
    t.field("messageOnPlaying", &MusicPlayer::messageOnPlaying);
    t.field("audioSource", &MusicPlayer::audioSource);
    t.field("isPlaying", &MusicPlayer::isPlaying);
    t.field("playlistIndex", &MusicPlayer::playlistIndex);
    t.field("Playlist", &MusicPlayer::Playlist);
    t.field("enabledTracks", &MusicPlayer::enabledTracks);
    t.op("GetActiveTracks", &MusicPlayer::GetActiveTracks);
    t.op("UpdateIndex", &MusicPlayer::UpdateIndex);
    t.op("playTrack", &MusicPlayer::PlayTrackOp);
});

}  // namespace glom
