#pragma once

#include <cstdint>
#include <optional>

#include "engine/component.h"
#include "engine/object.h"

namespace zoo::ui {
class Text;
}

namespace zoo::presentation {

/// The round-trip time to the server, with a warning above a threshold; refreshed on unscaled
/// time.
class PingDisplayUI : public engine::Component {
  public:
    engine::Ref<ui::Text> pingText;
    engine::Ref<engine::GameObject> highPingWarningObject;
    int32_t highPingThreshold = 100;
    float updateInterval = 0.5f;
    float timer = 0.0f;

    /// Whole milliseconds of a round-trip time in seconds: the single-precision value rounded to
    /// the nearest, halves to even.
    static int32_t RoundedMilliseconds(double rttSeconds);

    void Awake() override;
    void Update() override;
};

}  // namespace zoo::presentation
