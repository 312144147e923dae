#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/preferences.h"

namespace zoo::platform {

/// A platform keychain for secrets (session tokens, the guest password).
class ISecureStore {
  public:
    virtual ~ISecureStore() = default;
    virtual std::optional<std::string> Get(const std::string& key) = 0;
    virtual bool Set(const std::string& key, const std::string& value) = 0;
    virtual bool Remove(const std::string& key) = 0;
};

/// The desktop secret service through libsecret, or nothing when this build has no libsecret,
/// no session bus is configured, or no secret service answers. Never autolaunches a bus, so a
/// headless server simply gets nothing.
std::unique_ptr<ISecureStore> OpenSecretService();

/// Secrets kept in the secure store where one exists, else in the owner-only preferences file.
/// A value still found in the preferences is read from there, moved into the secure store and
/// removed from the file; removing a key removes it from both.
class CredentialStore {
  public:
    CredentialStore(Preferences& preferences, std::unique_ptr<ISecureStore> secure);

    std::optional<std::string> Get(const std::string& key);
    /// Falls back to the preferences when the secure store refuses the value. The caller saves
    /// the preferences, as for any other stored value.
    void Set(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    bool HasSecureStore() const { return secure_ != nullptr; }

  private:
    Preferences& preferences_;
    std::unique_ptr<ISecureStore> secure_;
};

}  // namespace zoo::platform
