#pragma once

#include "engine/component.h"

namespace zoo::net {

class NetworkClient;
class NetworkConnectionToClient;
class NetworkServer;

/// Base of a connection authenticator, used on both sides. The server calls
/// `OnServerAuthenticate` for each new connection and waits for `ServerAccept` or
/// `ServerReject`; the client calls `OnClientAuthenticate` once connected and waits for
/// `ClientAccept` or `ClientReject`. Handlers of the authentication messages must be
/// registered as allowed before authentication.
class NetworkAuthenticator : public engine::Component {
  public:
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnServerAuthenticate(NetworkConnectionToClient& conn) = 0;
    virtual void OnClientAuthenticate() = 0;

    /// The server/client this authenticator serves (set when it is attached to one).
    NetworkServer* server() const { return server_; }
    NetworkClient* client() const { return client_; }
    void AttachServer(NetworkServer* server) { server_ = server; }
    void AttachClient(NetworkClient* client) { client_ = client; }

    void ServerAccept(NetworkConnectionToClient& conn);
    /// Marks the connection unauthenticated and closes it. To let a refusal message reach the
    /// client first, call this after a short delay.
    void ServerReject(NetworkConnectionToClient& conn);
    void ClientAccept();
    void ClientReject();

  private:
    NetworkServer* server_ = nullptr;
    NetworkClient* client_ = nullptr;
};

}  // namespace zoo::net
