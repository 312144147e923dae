/*
 * Writes the connection's round-trip time into a label and toggles a warning object. Update
 * gathers unscaled frame time and does its work once per interval, showing a placeholder and no
 * warning while disconnected.
 */
#include "presentation/ping_display_ui.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/game_object.h"
#include "engine/time.h"
#include "net/network_client.h"
#include "ui/text.h"

namespace zoo::presentation {

int32_t PingDisplayUI::RoundedMilliseconds(double rttSeconds) {
    // 0.0125 s becomes 12.5 and rounds to 12, while 0.0135 s becomes 13.5 and rounds to 14.
    const float ms = static_cast<float>(rttSeconds * 1000.0);
    return static_cast<int32_t>(std::nearbyint(ms));
}

void PingDisplayUI::Awake() {
    if (!pingText) pingText = GetComponentInChildren<ui::Text>(true);
}

void PingDisplayUI::Update() {
    timer += engine::Time::unscaledDeltaTime();
    if (timer < updateInterval) return;
    // The overshoot is dropped, so refreshes are at least one interval apart.
    timer = 0.0f;
    const net::NetworkClient* client = net::NetworkClient::active();
    if (client == nullptr || !client->isConnected()) {
        if (pingText) pingText->SetText("-- ms");
        if (highPingWarningObject) highPingWarningObject->SetActive(false);
        return;
    }
    const int32_t ms = RoundedMilliseconds(client->rtt());
    if (pingText) pingText->SetText(fmt::format("{} ms", ms));
    if (highPingWarningObject) highPingWarningObject->SetActive(ms > highPingThreshold);
}

}  // namespace zoo::presentation
