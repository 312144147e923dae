#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"

namespace zoo::ui {
class Button;
class RectTransform;
class Text;
}  // namespace zoo::ui

namespace zoo::frontend {

/// A small tab strip: one button per authored content panel; the selected tab's button cannot
/// be clicked again while its panel shows, and the strip's title names it.
class TabMenu : public engine::Component {
  public:
    struct Tab {
        std::string title;
        engine::Ref<ui::Button> tabButton;
        engine::Ref<ui::RectTransform> content;
    };

    std::vector<Tab> tabs;
    engine::Ref<ui::Text> title;

    void Select(std::size_t index);
    void Start() override;
};

}  // namespace zoo::frontend
