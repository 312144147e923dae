#pragma once

#include <functional>
#include <string>

#include "engine/component.h"

namespace zoo::sdui {

/// The warning front most menu code raises warnings through; it hands them to the popup queue.
class WarningScreen : public engine::Component {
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

    virtual void Set(bool enabled) { visible_ = enabled; }
    bool visible() const { return visible_; }

    void Start() override;
    void OnDestroy() override;

  private:
    bool visible_ = false;
};

}  // namespace zoo::sdui
