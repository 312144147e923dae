#include "net/network_behaviour.h"

#include "net/engine_glue.h"
#include "net/net_log.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/network_server.h"

namespace zoo::net {

std::unordered_map<uint32_t, NetworkCalls::Entry>& NetworkCalls::Table() {
    static std::unordered_map<uint32_t, Entry> table;
    return table;
}

void NetworkCalls::Register(std::string_view name, Kind kind, Invoker invoker) {
    uint32_t id = StableId(name);
    auto& table = Table();
    auto it = table.find(id);
    if (it != table.end()) {
        if (it->second.name != name) {
            NetLogError("[Net] Call '" + std::string(name) + "' has the same id as '" +
                        it->second.name + "'; rename one of them");
        }
        return;
    }
    table.emplace(id, Entry{std::string(name), kind, std::move(invoker)});
}

const NetworkCalls::Entry* NetworkCalls::Find(uint32_t callId) {
    auto& table = Table();
    auto it = table.find(callId);
    return it == table.end() ? nullptr : &it->second;
}

bool NetworkCalls::Entry::Run(NetworkBehaviour& behaviour, std::span<const uint8_t> arguments,
                              std::string_view what) const {
    NetworkReader reader(arguments);
    try {
        return invoke(behaviour, reader);
    } catch (const std::exception& e) {
        NetLogError(std::string(what) + " " + name + " failed: " + e.what());
        return true;
    }
}

uint64_t NetworkBehaviour::AddSyncVar(SyncVarBase* var) {
    if (syncVars_.size() >= 64) {
        NetLogError("[Net] More than 64 synchronised fields on one behaviour");
        return 0;
    }
    syncVars_.push_back(var);
    return uint64_t{1} << (syncVars_.size() - 1);
}

NetworkIdentity* NetworkBehaviour::netIdentity() const {
    if (identity_ == nullptr) identity_ = glue::GetIdentity(gameObject());
    return identity_;
}

uint32_t NetworkBehaviour::netId() const {
    auto* identity = netIdentity();
    return identity != nullptr ? identity->netId() : 0;
}
bool NetworkBehaviour::isServer() const {
    auto* identity = netIdentity();
    return identity != nullptr && identity->isServer();
}
bool NetworkBehaviour::isClient() const {
    auto* identity = netIdentity();
    return identity != nullptr && identity->isClient();
}
bool NetworkBehaviour::isOwned() const {
    auto* identity = netIdentity();
    return identity != nullptr && identity->isOwned();
}
bool NetworkBehaviour::isLocalPlayer() const {
    auto* identity = netIdentity();
    return identity != nullptr && identity->isLocalPlayer();
}
NetworkConnectionToClient* NetworkBehaviour::connectionToClient() const {
    auto* identity = netIdentity();
    return identity != nullptr ? identity->connectionToClient() : nullptr;
}

void NetworkBehaviour::SerializeFull(NetworkWriter& writer) const {
    for (auto* var : syncVars_) var->Write(writer);
}

void NetworkBehaviour::SerializeDelta(NetworkWriter& writer) const {
    writer.WriteVarUInt(dirtyBits_);
    for (size_t i = 0; i < syncVars_.size(); ++i) {
        if (dirtyBits_ & (uint64_t{1} << i)) syncVars_[i]->Write(writer);
    }
}

bool NetworkBehaviour::DeserializeFull(NetworkReader& reader, bool runHooks) {
    for (auto* var : syncVars_) {
        if (!var->Read(reader, runHooks)) return false;
    }
    return true;
}

bool NetworkBehaviour::DeserializeDelta(NetworkReader& reader, bool runHooks) {
    uint64_t mask;
    if (!reader.ReadVarUInt(mask)) return false;
    if (syncVars_.size() < 64 && (mask >> syncVars_.size()) != 0) return reader.Fail();
    for (size_t i = 0; i < syncVars_.size(); ++i) {
        if ((mask & (uint64_t{1} << i)) && !syncVars_[i]->Read(reader, runHooks)) return false;
    }
    return true;
}

void NetworkBehaviour::SendCommandInternal(std::string_view name, const NetworkWriter& arguments) {
    auto* identity = netIdentity();
    NetworkClient* client = identity != nullptr ? identity->client() : nullptr;
    if (client == nullptr || !client->isConnected()) {
        glue::WarnClientInactive(name);
        return;
    }
    if (!identity->isOwned()) {
        NetLogWarning("[Client] Command '" + std::string(name) +
                      "' on an object this client does not own; the server will drop it");
    }
    client->SendCall(*identity, behaviourIndex, StableId(name), arguments.span());
}

void NetworkBehaviour::SendRpcInternal(std::string_view name, NetworkConnection* target,
                                       bool targeted, const NetworkWriter& arguments) {
    auto* identity = netIdentity();
    NetworkServer* server = identity != nullptr ? identity->server() : nullptr;
    if (server == nullptr || !server->isActive()) {
        glue::WarnServerInactive(name);
        return;
    }
    if (targeted && target == nullptr) target = identity->connectionToClient();
    if (targeted && target == nullptr) {
        NetLogWarning("[Server] Targeted call '" + std::string(name) +
                      "' on an object without owner dropped");
        return;
    }
    server->SendCall(*identity, behaviourIndex, StableId(name), arguments.span(), target);
}

}  // namespace zoo::net
