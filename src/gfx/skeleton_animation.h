#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/vec.h"

namespace zoo::gfx {

/// A named clip of the stand-in animation: how long one cycle lasts and how it moves its
/// object. The clips are authored in `assets/animations.json`.
struct AnimationClip {
    enum class Motion { None, Breathe, Bob, Hover, Pop, Wobble };
    std::string name;
    float duration = 1.0f;
    Motion motion = Motion::None;
    /// Scale fraction (breathe), world units (bob, hover) or degrees (wobble).
    float amplitude = 0.05f;

    /// The clip of that name: registered ones first, then the authored file. nullptr if none.
    static const AnimationClip* Find(std::string_view name);
    /// Adds or replaces a clip (tests, and clips made at run time).
    static void Register(AnimationClip clip);
};

/// What plays on one track.
struct TrackEntry {
    int trackIndex = 0;
    std::string animationName;
    bool loop = false;
    /// Seconds since the clip started on this track.
    float trackTime = 0.0f;
    float duration = 0.0f;
    /// Frame times are summed floats; a clip ends when its time comes within this of the end.
    static constexpr float kEndMargin = 1e-4f;
    /// A clip that does not loop has reached its end.
    bool IsComplete() const { return !loop && trackTime + kEndMargin >= duration; }
};

/// The tracks of an animation player, each playing one named clip.
class AnimationState {
  public:
    /// Starts the named clip on the track from its beginning, replacing what played there.
    /// An unknown name logs a warning, changes nothing and gives nullptr.
    TrackEntry* SetAnimation(int trackIndex, std::string_view name, bool loop);
    /// What plays on the track; nullptr when nothing does.
    TrackEntry* GetCurrent(int trackIndex);
    void ClearTrack(int trackIndex);
    void Update(float deltaTime);

    /// Raised when a clip reaches its end: once for a clip that does not loop (it then holds
    /// its last pose), at the end of every cycle for one that loops.
    engine::Event<const TrackEntry&> Complete;

  private:
    std::map<int, TrackEntry> tracks_;
};

/// The stand-in for a unit's skeletal animation: plays named clips (track 0 drives the pose)
/// by moving its own object's local position, scale and rotation around the pose it had when
/// it woke. Put it on the unit's visual child, so the unit's own transform stays free.
class SkeletonAnimation : public engine::Component {
  public:
    /// Played on track 0 when the component wakes, when set.
    std::string startingAnimation;
    bool startingLoop = true;

    AnimationState& state() { return state_; }

    void Awake() override;
    void Update() override;
    /// Puts the object back in its rest pose.
    void OnDisable() override;

  private:
    void ApplyPose();

    AnimationState state_;
    engine::Vec3 restPosition_;
    engine::Vec3 restScale_{1, 1, 1};
    float restRotation_ = 0.0f;
};

}  // namespace zoo::gfx
