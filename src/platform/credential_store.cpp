/*
 * Keeps secrets in the desktop keyring when one answers, and in the preferences otherwise.
 * OpenSecretService hands out a store after a trial lookup succeeds; CredentialStore takes
 * ownership of it and treats a null one as preferences only. A key present in the preferences
 * outranks the keyring's copy until a read or write manages to move it across.
 */
#include "platform/credential_store.h"

#include <cstdlib>

#ifdef ZOO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace zoo::platform {

#ifdef ZOO_HAVE_LIBSECRET
namespace {

// Lookup, store and clear all match on the one attribute "key"; the nullptr entry ends the
// attribute list. The schema is static so the returned pointer stays valid.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.zoovanta.Credential",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

class SecretServiceStore final : public ISecureStore {
  public:
    // A missing key and a failed lookup both give nullopt, so a caller cannot tell them apart.
    std::optional<std::string> Get(const std::string& key) override {
        GError* error = nullptr;
        gchar* value =
            secret_password_lookup_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        if (!value) return std::nullopt;
        // Copied out first, because libsecret's buffer must go back through its own free function.
        std::string result(value);
        secret_password_free(value);
        return result;
    }

    bool Set(const std::string& key, const std::string& value) override {
        GError* error = nullptr;
        std::string label = "Zoovanta " + key;
        gboolean ok =
            secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                       value.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return false;
        }
        return ok;
    }

    bool Remove(const std::string& key) override {
        GError* error = nullptr;
        // The ignored result says whether an item was removed; clearing an absent key thus counts
        // as success.
        secret_password_clear_sync(Schema(), nullptr, &error, "key", key.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return false;
        }
        return true;
    }

    /// One lookup that must reach the service without an error.
    bool Probe() {
        // A missing item sets no error, so an empty keyring passes the probe.
        GError* error = nullptr;
        gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "key",
                                                   "zoovanta_probe", nullptr);
        if (value) secret_password_free(value);
        if (error) {
            g_error_free(error);
            return false;
        }
        return true;
    }
};

}  // namespace
#endif

std::unique_ptr<ISecureStore> OpenSecretService() {
#ifdef ZOO_HAVE_LIBSECRET
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return nullptr;
    auto store = std::make_unique<SecretServiceStore>();
    if (!store->Probe()) return nullptr;
    return store;
#else
    return nullptr;
#endif
}

CredentialStore::CredentialStore(Preferences& preferences, std::unique_ptr<ISecureStore> secure)
    : preferences_(preferences), secure_(std::move(secure)) {}

std::optional<std::string> CredentialStore::Get(const std::string& key) {
    if (!secure_) {
        if (!preferences_.HasKey(key)) return std::nullopt;
        return preferences_.GetString(key);
    }
    if (preferences_.HasKey(key)) {
        // Left behind by a run without a secure store: it is the newest value.
        std::string value = preferences_.GetString(key);
        if (secure_->Set(key, value)) {
            // Deleted only after the secure store accepted the value; a refused move keeps this
            // copy, and the next Get tries again.
            preferences_.DeleteKey(key);
            preferences_.Save();
        }
        return value;
    }
    return secure_->Get(key);
}

void CredentialStore::Set(const std::string& key, const std::string& value) {
    if (secure_ && secure_->Set(key, value)) {
        // An older preferences copy must go, as Get would prefer it to the value just stored.
        preferences_.DeleteKey(key);
        return;
    }
    preferences_.SetString(key, value);
}

void CredentialStore::Remove(const std::string& key) {
    if (secure_) secure_->Remove(key);
    preferences_.DeleteKey(key);
}

}  // namespace zoo::platform
