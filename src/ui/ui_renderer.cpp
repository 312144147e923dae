#include "ui/ui_renderer.h"

#include "gfx/display.h"
#include "gfx/renderer.h"
#include "ui/canvas.h"
#include "ui/text.h"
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

void UiRenderer::Draw(const DrawList& list, gfx::Renderer& renderer) {
    for (const auto& item : list.items) {
        if (item.clipped) renderer.PushClip(item.clip);
        if (item.kind == DrawItem::Kind::Quad) {
            gfx::Quad q;
            q.rect = item.rect;
            q.color = item.color;
            q.texture = item.texture;
            q.uv = item.uv;
            renderer.DrawQuad(q);
        } else if (auto* text = dynamic_cast<const Text*>(item.source)) {
            // The text's colour is the style's, so colour tags replace it; the fade applies to all.
            gfx::TextStyle style = text->StyleAt(item.scale);
            style.color = item.color.WithAlpha(1.0f);
            auto layout =
                gfx::LayoutText(text->text(), style, text->wraps() ? item.rect.width : 0.0f);
            renderer.DrawText(*layout, item.rect, text->alignment,
                              Color::white().WithAlpha(item.color.a));
        }
        if (item.clipped) renderer.PopClip();
    }
}

void UiRenderer::Attach(gfx::Display& display) {
    display.AddDrawer(gfx::DrawStage::Ui, 0,
                      [list = std::make_shared<DrawList>()](gfx::Renderer& renderer) {
                          Build(*list);
                          Draw(*list, renderer);
                      });
}

}  // namespace zoo::ui
