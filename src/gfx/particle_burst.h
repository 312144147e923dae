#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/vec.h"
#include "gfx/color.h"
#include "gfx/world_renderer.h"

namespace zoo::gfx {

/// The stand-in for a particle effect: bursts of tinted square quads that fly out from the
/// object and fade over their lifetime. `Play()` emits one burst at once; while `loop` is on it
/// emits another every `duration` seconds. Turning `loop` off lets the current cycle finish
/// and the particles fade out. Particles live in world space (they do not follow the object).
class ParticleBurst : public WorldRenderer {
  public:
    Color color = Color::white();
    int count = 12;
    /// Seconds a particle lives.
    float lifetime = 0.6f;
    /// World units per second, the most a particle starts with.
    float speed = 2.0f;
    /// Edge of a particle in world units (it shrinks to half as it fades).
    float size = 0.15f;
    /// Seconds of one emission cycle.
    float duration = 0.5f;
    bool loop = false;
    bool playOnAwake = false;
    /// Seed of the spread, so the same effect looks the same every time.
    std::uint32_t seed = 1;

    void Play();
    /// Ends the emission; live particles fade out.
    void Stop();
    /// Emitting, or particles still alive.
    bool isPlaying() const;
    int particleCount() const { return static_cast<int>(particles_.size()); }

    void OnEnable() override;
    void Update() override;
    void Draw(Renderer& renderer, const Camera& camera) const override;

  private:
    struct Particle {
        engine::Vec3 position;
        engine::Vec2 velocity;
        float age = 0.0f;
    };
    void Emit();

    std::vector<Particle> particles_;
    std::minstd_rand random_;
    bool emitting_ = false;
    float cycleTime_ = 0.0f;
};

}  // namespace zoo::gfx
