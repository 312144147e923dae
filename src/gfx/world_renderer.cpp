/*
 * Keeps a list of enabled renderers, which `OnEnable` and `OnDisable` maintain without owning
 * them, and sorts a copy of it for each drawing pass.
 */
#include "gfx/world_renderer.h"

#include <algorithm>

#include "engine/transform.h"

namespace zoo::gfx {

namespace {
std::vector<WorldRenderer*>& Enabled() {
    static std::vector<WorldRenderer*> renderers;
    return renderers;
}
std::uint64_t g_nextEnable = 0;
}  // namespace

void WorldRenderer::OnEnable() {
    enableOrder_ = ++g_nextEnable;
    Enabled().push_back(this);
}

void WorldRenderer::OnDisable() {
    std::erase(Enabled(), this);
}

std::vector<WorldRenderer*> WorldRenderer::InDrawOrder() {
    std::vector<WorldRenderer*> order = Enabled();
    std::sort(order.begin(), order.end(), [](const WorldRenderer* a, const WorldRenderer* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        float za = a->transform().position().z, zb = b->transform().position().z;
        if (za != zb) return za > zb;
        // `std::sort` is not stable, so the unique enable number settles ties. Enabling a renderer
        // again moves it behind its equals.
        return a->enableOrder_ < b->enableOrder_;
    });
    return order;
}

}  // namespace zoo::gfx
