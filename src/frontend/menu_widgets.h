#pragma once

#include <string>

#include "ui/geometry.h"
#include "ui/rect_transform.h"

namespace zoo::ui {
class Button;
class Image;
class Text;
}  // namespace zoo::ui

namespace zoo::frontend {

/// Colours of the menu's placeholder look.
namespace menu_look {
inline constexpr ui::Color kBackground{0.15f, 0.42f, 0.45f, 1.0f};
inline constexpr ui::Color kPanel{0.97f, 0.95f, 0.90f, 1.0f};
inline constexpr ui::Color kInk{0.16f, 0.18f, 0.24f, 1.0f};
inline constexpr ui::Color kMuted{0.55f, 0.57f, 0.62f, 1.0f};
inline constexpr ui::Color kAccent{0.98f, 0.62f, 0.20f, 1.0f};
inline constexpr ui::Color kBar{0.10f, 0.28f, 0.31f, 1.0f};
inline constexpr ui::Color kGold{0.98f, 0.80f, 0.25f, 1.0f};
}  // namespace menu_look

// Small builders the menu's screens share, all in canvas units of the portrait reference.

/// A root canvas that takes pointer input: the portrait reference, as large as fits the window.
ui::RectTransform* MakeCanvas(const std::string& name, int sortingOrder);
/// A child filling its parent.
ui::RectTransform* MakeFill(const std::string& name, ui::RectTransform* parent);
/// A child of a fixed size placed at an anchor point of its parent (its pivot the same point).
ui::RectTransform* MakeAt(const std::string& name, ui::RectTransform* parent, engine::Vec2 anchor,
                          engine::Vec2 position, engine::Vec2 size);
ui::Image* AddImage(ui::RectTransform* rect, ui::Color color);
ui::Text* AddText(ui::RectTransform* rect, const std::string& text, int size, ui::Color color,
                  ui::TextAnchor alignment = ui::TextAnchor::MiddleCenter);
/// A coloured button with a centred label child named "Label".
ui::Button* MakeButton(const std::string& name, ui::RectTransform* parent, engine::Vec2 anchor,
                       engine::Vec2 position, engine::Vec2 size, const std::string& label,
                       ui::Color color, int fontSize = 64);

}  // namespace zoo::frontend
