#pragma once

#include <cstdint>
#include <string>

#include "presentation/client_match_presentation.h"

namespace zoo::presentation {

/// The client's whole match presentation: the sounds and the loading overlay of
/// `ClientMatchPresentation`, the start and end sequences, the emotes, and the views it gives
/// the unit, pickup and effect templates.
class ClientPresentation : public ClientMatchPresentation {
  public:
    void ShowStartingCountdown() override;
    void ShowEndGame(int32_t winnerTeam, int32_t winnerTrophyChange,
                     int32_t loserTrophyChange) override;
    void ReceiveEmote(int32_t team, const std::string& emote) override;
    void BuildUnitView(engine::GameObject& root, match::AnimalEntity& unit,
                       const match::UnitTemplateData& data) override;
    void BuildPickupView(engine::GameObject& root, match::Milk& milk) override;
    void BuildEffectView(engine::GameObject& root, const match::EffectTemplateData& data) override;
};

/// The client's start-up of the match presentation, with the current engine: the manifest's
/// art and sound as resources, the profile pictures, the persistent music and sound players
/// (when none exist), the widget, buff effect and emote templates, the game scene
/// with its client view (the match's templates and "Game" are registered here too), and the
/// presentation registered with the match. Returns the presentation, which lives for the
/// process.
ClientPresentation& SetUpMatchPresentation();

}  // namespace zoo::presentation
