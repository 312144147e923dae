/*
 * Plays named procedural clips by changing the object's local transform. Clips come from a shared
 * library that is filled from animations.json on first use and can be added to in code.
 * AnimationState advances its tracks and reports finished cycles; SkeletonAnimation then computes
 * a pose from track 0. Each pose starts from the rest values stored in Awake, so nothing
 * accumulates over frames, but other changes to the local transform are overwritten at the next
 * Update.
 */
#include "gfx/skeleton_animation.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/log.h"
#include "engine/resources.h"
#include "engine/time.h"
#include "engine/transform.h"

namespace zoo::gfx {

namespace {

struct Library {
    std::map<std::string, AnimationClip, std::less<>> clips;
    bool loaded = false;
};

Library& Clips() {
    static Library library;
    if (!library.loaded) {
        // Set before loading, so a missing or unusable file is tried once and not again on every
        // lookup.
        library.loaded = true;
        auto json = engine::Resources::LoadJson("animations.json");
        if (json && json->contains("clips")) {
            static const std::map<std::string, AnimationClip::Motion, std::less<>> kMotions{
                {"none", AnimationClip::Motion::None}, {"breathe", AnimationClip::Motion::Breathe},
                {"bob", AnimationClip::Motion::Bob},   {"hover", AnimationClip::Motion::Hover},
                {"pop", AnimationClip::Motion::Pop},   {"wobble", AnimationClip::Motion::Wobble}};
            // Missing fields take the defaults below, entries without a name are skipped, and of
            // entries with the same name the first one stays.
            for (const auto& entry : (*json)["clips"]) {
                AnimationClip clip;
                clip.name = entry.value("name", "");
                clip.duration = entry.value("duration", 1.0f);
                clip.amplitude = entry.value("amplitude", 0.05f);
                auto motion = kMotions.find(entry.value("motion", "none"));
                clip.motion =
                    motion == kMotions.end() ? AnimationClip::Motion::None : motion->second;
                // Registered clips (made before the file was read) keep priority.
                if (!clip.name.empty()) library.clips.try_emplace(clip.name, clip);
            }
        }
    }
    return library;
}

}  // namespace

const AnimationClip* AnimationClip::Find(std::string_view name) {
    auto& clips = Clips().clips;
    auto it = clips.find(name);
    // Map elements do not move, so the pointer survives later additions; registering the same name
    // again changes the clip behind it.
    return it == clips.end() ? nullptr : &it->second;
}

void AnimationClip::Register(AnimationClip clip) {
    // Copied first because the clip, with its name, is moved in the same call.
    auto name = clip.name;
    // Clips() has read the file by the time the clip goes in, so a registered clip replaces one of
    // the same name from the file.
    Clips().clips.insert_or_assign(std::move(name), std::move(clip));
}

TrackEntry* AnimationState::SetAnimation(int trackIndex, std::string_view name, bool loop) {
    const AnimationClip* clip = AnimationClip::Find(name);
    if (!clip) {
        engine::Log::Warning("[SkeletonAnimation] Animation not found: {}", name);
        return nullptr;
    }
    TrackEntry& entry = tracks_[trackIndex];
    // Replaces the whole entry, so the track starts over even if the same clip was already
    // playing. An unknown name returns earlier and leaves the track as it was.
    entry = {trackIndex, clip->name, loop, 0.0f, clip->duration};
    return &entry;
}

TrackEntry* AnimationState::GetCurrent(int trackIndex) {
    auto it = tracks_.find(trackIndex);
    return it == tracks_.end() ? nullptr : &it->second;
}

void AnimationState::ClearTrack(int trackIndex) {
    tracks_.erase(trackIndex);
}

void AnimationState::Update(float deltaTime) {
    // Holds copies, so a handler may clear or replace a track without disturbing the notifications
    // still to come.
    std::vector<TrackEntry> ended;
    for (auto& [index, entry] : tracks_) {
        if (entry.IsComplete()) continue;
        float before = entry.trackTime;
        entry.trackTime += deltaTime;
        // A clip without length has no cycles to divide by; it is reported on the update that
        // starts at time 0.
        if (entry.duration <= 0.0f) {
            if (before == 0.0f) ended.push_back(entry);
            continue;
        }
        // One notification per cycle boundary crossed in this frame.
        int cyclesBefore = static_cast<int>((before + TrackEntry::kEndMargin) / entry.duration);
        int cyclesNow =
            static_cast<int>((entry.trackTime + TrackEntry::kEndMargin) / entry.duration);
        if (!entry.loop) cyclesNow = std::min(cyclesNow, 1);
        for (int c = cyclesBefore; c < cyclesNow; ++c) ended.push_back(entry);
    }
    // Handlers may start other clips; they run after the tracks have advanced.
    for (const auto& entry : ended) Complete.Invoke(entry);
}

void SkeletonAnimation::Awake() {
    // The pose to which every motion is relative and which OnDisable restores.
    restPosition_ = transform().localPosition();
    restScale_ = transform().localScale();
    restRotation_ = transform().localRotation();
    if (!startingAnimation.empty()) state_.SetAnimation(0, startingAnimation, startingLoop);
}

void SkeletonAnimation::Update() {
    // Comes before the pose, so a clip started by a Complete handler on track 0 already shows in
    // this frame.
    state_.Update(engine::Time::deltaTime());
    ApplyPose();
}

// Puts the object back at rest but leaves the tracks alone, so a clip goes on from its old time
// when updates resume.
void SkeletonAnimation::OnDisable() {
    transform().SetLocalPosition(restPosition_);
    transform().SetLocalScale(restScale_);
    transform().SetLocalRotation(restRotation_);
}

void SkeletonAnimation::ApplyPose() {
    engine::Vec3 position = restPosition_;
    engine::Vec3 scale = restScale_;
    float rotation = restRotation_;
    const TrackEntry* entry = state_.GetCurrent(0);
    const AnimationClip* clip = entry ? AnimationClip::Find(entry->animationName) : nullptr;
    if (clip && clip->duration > 0.0f) {
        // Progress through the cycle: a looping clip of 0.5 s at time 1.25 is at 0.5, while one
        // that does not loop stays at 1 after its end. There the wave is back at about 0, so the
        // wave motions end at rest.
        float t = entry->loop ? std::fmod(entry->trackTime, clip->duration) / clip->duration
                              : std::min(entry->trackTime / clip->duration, 1.0f);
        float wave = std::sin(2.0f * std::numbers::pi_v<float> * t);
        float a = clip->amplitude;
        switch (clip->motion) {
            case AnimationClip::Motion::Breathe:
                // Narrows x by half of what y gains: amplitude 0.05 at the crest gives 0.975 and
                // 1.05.
                scale = {restScale_.x * (1.0f - 0.5f * a * wave), restScale_.y * (1.0f + a * wave),
                         restScale_.z};
                break;
            case AnimationClip::Motion::Bob:
                // The absolute value makes two hops per cycle, both to the same side of the rest
                // height.
                position.y += a * std::fabs(wave);
                break;
            case AnimationClip::Motion::Hover:
                position.y += a * wave;
                break;
            case AnimationClip::Motion::Pop: {
                // Grows from a third of its size with a small overshoot (ease out back).
                float u = t - 1.0f;
                // Runs from 0 at t = 0 to 1 at t = 1 and is about 1.09 halfway, so s goes from 0.3
                // through 1.06 to 1. The amplitude plays no part here.
                float eased = 1.0f + 2.70158f * u * u * u + 1.70158f * u * u;
                float s = 0.3f + 0.7f * eased;
                scale = {restScale_.x * s, restScale_.y * s, restScale_.z};
                break;
            }
            case AnimationClip::Motion::Wobble:
                rotation += a * wave;
                break;
            case AnimationClip::Motion::None:
                break;
        }
    }
    // Written even without a clip, which returns the object to rest once track 0 is cleared.
    transform().SetLocalPosition(position);
    transform().SetLocalScale(scale);
    transform().SetLocalRotation(rotation);
}

}  // namespace zoo::gfx
