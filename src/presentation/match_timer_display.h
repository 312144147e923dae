#pragma once

#include <string>

#include "engine/component.h"
#include "engine/object.h"

namespace zoo::ui {
class Text;
}

namespace zoo::presentation {

/// The match clock ("03:00") or "OVERTIME".
class MatchTimerDisplay : public engine::Component {
  public:
    engine::Ref<ui::Text> timerText;

    /// "{0:00}:{1:00}" of whole minutes and seconds.
    static std::string Format(float seconds);

    void Update() override;
};

}  // namespace zoo::presentation
