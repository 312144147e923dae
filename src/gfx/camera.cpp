/*
 * Keeps a list of enabled cameras in enable order and converts between world units and screen
 * pixels with one scale, which depends on the screen height. Drawing sorts a copy of that list by
 * depth and lets each camera in turn paint its background and the world renderers.
 */
#include "gfx/camera.h"

#include <algorithm>

#include "engine/transform.h"
#include "gfx/renderer.h"
#include "gfx/screen.h"
#include "gfx/world_renderer.h"

namespace zoo::gfx {

namespace {
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> cameras;
    return cameras;
}
}  // namespace

void Camera::OnEnable() {
    Enabled().push_back(this);
}

void Camera::OnDisable() {
    std::erase(Enabled(), this);
}

Camera* Camera::main() {
    return Enabled().empty() ? nullptr : Enabled().front();
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> cameras = Enabled();
    // Sorts the copy only, since main() relies on the enable order of the original.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return cameras;
}

float Camera::pixelsPerUnit() const {
    // The floor keeps a zero or negative size from dividing by zero or flipping the view.
    float size = orthographicSize > 1e-6f ? orthographicSize : 1e-6f;
    // A height of 1080 and a size of 5 give 108 pixels per unit.
    return static_cast<float>(Screen::height()) / (2.0f * size);
}

engine::Vec3 Camera::WorldToScreenPoint(engine::Vec3 world) const {
    engine::Vec3 eye = transform().position();
    float ppu = pixelsPerUnit();
    return {Screen::width() * 0.5f + (world.x - eye.x) * ppu,
            Screen::height() * 0.5f + (world.y - eye.y) * ppu, world.z - eye.z};
}

// Inverse of WorldToScreenPoint, using the same scale and centre; the two must change together.
engine::Vec3 Camera::ScreenToWorldPoint(engine::Vec3 screen) const {
    engine::Vec3 eye = transform().position();
    float ppu = pixelsPerUnit();
    return {eye.x + (screen.x - Screen::width() * 0.5f) / ppu,
            eye.y + (screen.y - Screen::height() * 0.5f) / ppu, eye.z + screen.z};
}

Ray Camera::ScreenPointToRay(engine::Vec3 screen) const {
    return {ScreenToWorldPoint({screen.x, screen.y, 0.0f}), {0, 0, 1}};
}

void Camera::Render(Renderer& renderer) const {
    // A camera drawn later with this on covers what earlier ones drew.
    if (clearBackground)
        renderer.DrawRect(
            {0, 0, static_cast<float>(renderer.width()), static_cast<float>(renderer.height())},
            backgroundColor);
    for (const WorldRenderer* r : WorldRenderer::InDrawOrder()) r->Draw(renderer, *this);
}

void Camera::RenderAll(Renderer& renderer) {
    for (const Camera* camera : allCameras()) camera->Render(renderer);
}

}  // namespace zoo::gfx
