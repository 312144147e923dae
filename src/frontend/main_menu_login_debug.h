#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/task.h"
#include "platform/json_util.h"

namespace zoo::frontend {

/// A tester's aid, never part of the shipped menu: fetches the test accounts' session tokens
/// from the backend's "get-testing-keys" function and keeps them, unlogged and unshown.
class MainMenuLoginDebug : public engine::Component {
  public:
    struct TokenData {
        std::string access_token;
        std::string refresh_token;

        /// Throws when the record is not an object of two texts.
        static TokenData FromJson(const platform::Json& json);
    };

    /// Settings of a tester's own; empty unless set, and read by no operation.
    std::string email;
    std::string password;
    std::vector<TokenData> keys;

    /// Awaits a sign-in's outcome and, when it succeeded, shows the home screen.
    engine::Task<void> Done(engine::Task<bool> task);

    void Start() override;

  private:
    engine::Task<void> FetchKeys();
};

}  // namespace zoo::frontend
