#pragma once
// Background music from a playlist made in the scene: one track at a time, in list order with
// wrap-around or at random, with the track's name shown in a small panel for its first five
// seconds. It plays through the audio source on its own object; the advertising components turn
// that source's volume down and up again, the player itself never does.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/schema.h"
#include "engine/sched/routine.h"

namespace glom {

class AudioClip;
class AudioSource;
class Label;

// One entry of the playlist.
struct MusicTracks {
    bool enabled = false;  // takes part in the playlist
    std::shared_ptr<AudioClip> track;

    static void describe(RecordFields<MusicTracks>& f);
};

class MusicPlayer : public Component {
public:
    MusicPlayer() { setHooks(kHookUpdate); }

    // Its parent object is the name panel that is shown and hidden.
    Ref<Label> trackText;
    bool playRandomClips = false;
    bool messageOnPlaying = false;
    // Taken from the player's own object when the scene starts.
    Ref<AudioSource> audioSource;
    bool isPlaying = false;           // a track's routine is under way
    std::int32_t playlistIndex = -1;  // into enabledTracks
    std::vector<MusicTracks> Playlist;
    std::vector<MusicTracks> enabledTracks;

    void onStart() override;
    // Starts the next track once the last one's routine has ended.
    void onUpdate() override;

    // The enabled entries of Playlist, in their order. Collected once per scene start.
    void GetActiveTracks();
    // The next index: a random one (repeats possible) or the following one, wrapping to 0.
    void UpdateIndex();
    // Plays one track of `tracks` and waits it out: its length, plus the five seconds of the
    // name panel when messageOnPlaying is set (the silence between two tracks). With nothing to
    // play it ends with isPlaying still set, so no further track is tried in this scene.
    Routine playTrack(std::vector<MusicTracks> tracks);
    // The routine as an operation (buttons, console).
    void PlayTrackOp(std::vector<MusicTracks> tracks) { startRoutine(playTrack(std::move(tracks))); }

    static constexpr double kMessageSeconds = 5;

private:
    SceneObject& panel() const;
};

}  // namespace glom
