/*
 * Passes an authenticator's verdict to the server or client it is attached to. Without one the
 * verdict is silently dropped, so AttachServer or AttachClient has to come first.
 */
#include "net/network_authenticator.h"

#include "net/network_client.h"
#include "net/network_server.h"

namespace zoo::net {

void NetworkAuthenticator::ServerAccept(NetworkConnectionToClient& conn) {
    if (server_ != nullptr) server_->AcceptConnection(conn);
}

void NetworkAuthenticator::ServerReject(NetworkConnectionToClient& conn) {
    if (server_ != nullptr) server_->RejectConnection(conn);
}

void NetworkAuthenticator::ClientAccept() {
    if (client_ != nullptr) client_->AcceptAuthentication();
}

void NetworkAuthenticator::ClientReject() {
    if (client_ != nullptr) client_->RejectAuthentication();
}

}  // namespace zoo::net
