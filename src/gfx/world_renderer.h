#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"

namespace zoo::gfx {

class Camera;
class Renderer;

/// Base of everything drawn in the world (sprites, world texts, bursts). Enabled renderers of
/// active objects are drawn by every camera in ascending `sortingOrder`; equal orders draw the
/// farther one (larger z) first, then in the order they were enabled.
class WorldRenderer : public engine::Component {
  public:
    int sortingOrder = 0;

    /// Draws this renderer as the camera sees it.
    virtual void Draw(Renderer& renderer, const Camera& camera) const = 0;

    /// Enabled renderers in drawing order.
    static std::vector<WorldRenderer*> InDrawOrder();

    void OnEnable() override;
    void OnDisable() override;

  private:
    std::uint64_t enableOrder_ = 0;
};

}  // namespace zoo::gfx
