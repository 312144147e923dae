#include "ui/ui_renderer.h"

#include "ui/canvas.h"
#include "ui/ui_walk.h"

namespace zoo::ui {

void UiRenderer::Build(DrawList& out) {
    out.Clear();
    std::vector<detail::PlacedGraphic> placed;
    for (auto* canvas : Canvas::RootCanvases()) {
        placed.clear();
        detail::WalkCanvas(*canvas, placed);
        for (auto& p : placed) p.graphic->Populate(out, p.placement);
    }
}

}  // namespace zoo::ui
