#pragma once

#include <functional>
#include <string>

#include "presentation/canvas_group_manager.h"

namespace zoo::sdui {

/// The warning front most menu code raises warnings through; it hands them to the popup queue.
class WarningScreen : public presentation::CanvasGroupManager {
  public:
    /// Set when the object starts; none once it is destroyed.
    static WarningScreen* instance();

    void ShowWarning(const std::string& warning);
    /// `isForcedAction` has no effect.
    void ShowWarning(const std::string& warning, std::function<void()> onClick,
                     bool isForcedAction);
    void ShowWarning(const std::string& warning, std::function<void()> onClick, bool isForcedAction,
                     bool showCancel);
    void HideWarning() {}

    void Start() override;
    void OnDestroy() override;
};

}  // namespace zoo::sdui
