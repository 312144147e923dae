#pragma once

#include <string>

#include "engine/component.h"

namespace zoo::match {

// The drawing parts that units and pickups drive on a client. The match calls them where the
// units' client handlers say; the client's presentation supplies the components when it builds
// the templates' views (`MatchPresentation::BuildUnitView`). A server builds none, and every
// caller skips a part that is absent.

/// A text on the board: a unit's power label, a pickup's count badge or gain.
class BoardText : public engine::Component {
  public:
    virtual void SetText(const std::string& text) = 0;
    virtual const std::string& text() const = 0;
};

/// A particle effect that can be played once or kept looping (the burst of a power rise).
class BoardParticles : public engine::Component {
  public:
    virtual void Play() = 0;
    virtual void SetLooping(bool loop) = 0;
    virtual bool looping() const = 0;
};

/// A unit's skeletal animation player: named clips on tracks, track 0 drives the pose.
class UnitAnimation : public engine::Component {
  public:
    /// Whether the player has an animation state to play clips into.
    virtual bool HasState() const = 0;
    virtual void SetAnimation(int track, const std::string& name, bool loop) = 0;
    /// The clip current on the track; empty when nothing plays there.
    virtual std::string CurrentAnimation(int track) const = 0;
    virtual bool CurrentLoops(int track) const = 0;
};

}  // namespace zoo::match
