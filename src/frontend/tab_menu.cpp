/*
 * Subscribes each tab's button to select that tab's index and shows the first tab at start; a
 * selection resets all tabs before applying the chosen one.
 */
#include "frontend/tab_menu.h"

#include "engine/game_object.h"
#include "ui/button.h"
#include "ui/rect_transform.h"
#include "ui/text.h"

namespace zoo::frontend {

void TabMenu::Start() {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (!tabs[i].tabButton) continue;
        engine::Ref<TabMenu> self(this);
        // Captures the index, not a reference into `tabs`; should the list shrink later, the range
        // check in Select ignores the click.
        tabs[i].tabButton->onClick.Subscribe([self, i] {
            if (self) self->Select(i);
        });
    }
    if (!tabs.empty()) Select(0);
}

void TabMenu::Select(std::size_t index) {
    if (index >= tabs.size()) return;
    for (auto& tab : tabs) {
        if (tab.tabButton) tab.tabButton->SetInteractable(true);
        if (tab.content) tab.content->gameObject().SetActive(false);
    }
    Tab& chosen = tabs[index];
    if (chosen.tabButton) chosen.tabButton->SetInteractable(false);
    if (chosen.content) chosen.content->gameObject().SetActive(true);
    if (title) title->SetText(chosen.title);
}

}  // namespace zoo::frontend
