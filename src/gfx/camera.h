#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/vec.h"
#include "gfx/color.h"
#include "gfx/ray.h"

namespace zoo::gfx {

class Renderer;

/// An orthographic camera looking along +z from its position (rotation is not used): the view
/// is `orthographicSize` world units from its centre to the top edge, and as wide as the
/// screen's aspect makes it. Screen points are pixels, y up from the bottom-left corner
/// (`Screen::width()` x `Screen::height()`). Enabled cameras draw, by ascending `depth`, the
/// world renderers by sorting order in the display's world stage.
class Camera : public engine::Component {
  public:
    /// Read by callers that treat orthographic cameras specially; the projection is always
    /// orthographic.
    bool orthographic = true;
    float orthographicSize = 5.0f;
    /// Fills the target before this camera's renderers when `clearBackground` is on.
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    bool clearBackground = true;
    float depth = 0.0f;

    /// The first enabled camera (in the order they were enabled), or nullptr.
    static Camera* main();
    /// Enabled cameras by ascending depth (ties in enable order).
    static std::vector<Camera*> allCameras();

    /// Pixels per world unit at the current screen height.
    float pixelsPerUnit() const;
    /// x, y in screen pixels; z is the world distance in front of the camera.
    engine::Vec3 WorldToScreenPoint(engine::Vec3 world) const;
    /// The world point at a screen position; the screen point's z is the distance in front of
    /// the camera.
    engine::Vec3 ScreenToWorldPoint(engine::Vec3 screen) const;
    /// The ray from the camera's plane through the screen point, along the view (+z).
    Ray ScreenPointToRay(engine::Vec3 screen) const;

    /// Draws this camera's view (background, then world renderers by sorting order).
    void Render(Renderer& renderer) const;
    /// Every enabled camera in depth order (the display's world stage).
    static void RenderAll(Renderer& renderer);

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace zoo::gfx
