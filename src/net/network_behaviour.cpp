/*
 * Implements the registry of remote calls and the part of a behaviour that synchronises fields and
 * sends calls. A call is known by a hash of its name: the sender passes on only the id, and the
 * receiver looks up the entry and runs its invoker. Fields get one bit each when they are
 * constructed; changes gather in a dirty mask, and one template writes, measures and reads them so
 * that the forms cannot drift apart. Outgoing calls go through the object's identity to its client
 * or server.
 */
#include "net/network_behaviour.h"

#include <algorithm>

#include "net/engine_glue.h"
#include "net/net_log.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/network_server.h"

namespace zoo::net {

std::unordered_map<uint32_t, NetworkCalls::Entry>& NetworkCalls::Table() {
    // Built on first use, so calls registered by static initialisers elsewhere find the table
    // whatever the initialisation order.
    static std::unordered_map<uint32_t, Entry> table;
    return table;
}

void NetworkCalls::Register(Entry entry) {
    uint32_t id = StableId(entry.name);
    auto& table = Table();
    auto it = table.find(id);
    // The first entry for a name stays: registering the same name again changes neither its method
    // nor its delivery.
    if (it != table.end()) {
        if (it->second.name != entry.name) {
            NetLogError("[Net] Call '" + entry.name + "' has the same id as '" + it->second.name +
                        "'; rename one of them");
        }
        return;
    }
    table.emplace(id, std::move(entry));
}

std::vector<const NetworkCalls::Entry*> NetworkCalls::All() {
    std::vector<const Entry*> all;
    for (auto& [id, entry] : Table()) all.push_back(&entry);
    // The hash map has no dependable order, so sorting makes the listing repeatable. The pointers
    // stay valid when later registrations rehash the table.
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->name < b->name; });
    return all;
}

const NetworkCalls::Entry* NetworkCalls::Find(uint32_t callId) {
    auto& table = Table();
    auto it = table.find(callId);
    return it == table.end() ? nullptr : &it->second;
}

bool NetworkCalls::Entry::Run(NetworkBehaviour& behaviour, std::span<const uint8_t> arguments,
                              std::string_view what) const {
    NetworkReader reader(arguments);
    std::optional<std::string> failure;
    if (!invoke(behaviour, reader, failure)) return false;
    if (failure) NetLogError(std::string(what) + " " + name + " failed: " + *failure);
    return true;
}

// One buffer serves every outgoing call, so callers clear it before encoding, and a span of it
// holds good only until the next call is encoded.
NetworkWriter& detail::CallArgumentScratch() {
    static NetworkWriter scratch;
    return scratch;
}

uint64_t NetworkBehaviour::AddSyncVar(SyncVarBase* var) {
    // The mask has 64 bits. A field beyond that gets bit 0, which SetSyncVarDirtyBit ignores, and
    // is not listed, so neither the full nor the delta form carries it.
    if (syncVars_.size() >= 64) {
        NetLogError("[Net] More than 64 synchronised fields on one behaviour");
        return 0;
    }
    syncVars_.push_back(var);
    // The third field added makes the size 3 and gets 1 << 2, which is 4.
    return uint64_t{1} << (syncVars_.size() - 1);
}

void NetworkBehaviour::SetSyncVarDirtyBit(uint64_t bit) {
    if (bit == 0) return;
    const bool first = dirtyBits_ == 0;
    dirtyBits_ |= bit;
    // Only the first mark since the last send queues the object; the send clears the marks.
    // Later marks leave the identity untouched (a unit moves in every frame).
    if (first && onServer_) netIdentity()->FieldsChanged();
}

NetworkIdentity* NetworkBehaviour::netIdentity() const {
    // Only a found identity is cached; after a null result the next call looks again.
    if (identity_ == nullptr) identity_ = glue::GetIdentity(gameObject());
    return identity_;
}

uint32_t NetworkBehaviour::netId() const {
    auto* identity = netIdentity();
    return identity != nullptr ? identity->netId() : 0;
}
bool NetworkBehaviour::isServer() const {
    return onServer_;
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

namespace {
template <class S>
bool SerializeFields(S& stream, const std::vector<SyncVarBase*>& syncVars, uint64_t mask,
                     bool initialState) {
    const size_t count = syncVars.size();
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. Three fields give (1 <<
    // 3) - 1 = 7.
    const uint64_t all = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    if (initialState) mask = all;
    if (!initialState) {
        // A writer sends the mask passed in, while a reader replaces its local copy with the
        // received one; the behaviour's own dirty bits are not touched here.
        if (!stream.VarUInt(mask)) return false;
        if constexpr (S::kIsReading) {
            // With three fields a mask of 8 names a fourth that this side cannot decode, so the
            // stream fails before any field is read.
            if ((mask & ~all) != 0) return stream.Fail();
        }
    }
    for (size_t i = 0; i < count; ++i) {
        // Reading stores each value as it goes, so a failure at a later field leaves the earlier
        // ones changed and their hooks already run.
        if ((mask & (uint64_t{1} << i)) != 0 && !syncVars[i]->Serialize(stream)) return false;
    }
    return true;
}
}  // namespace

template <class S>
bool NetworkBehaviour::SerializeSyncVars(S& stream, bool initialState) {
    return SerializeFields(stream, syncVars_, dirtyBits_, initialState);
}

void NetworkBehaviour::WriteSyncVarDelta(NetworkWriter& stream, uint64_t fields) {
    SerializeFields(stream, syncVars_, fields, false);
}

// The template's body is visible only here, so these instantiations are what other files link
// against; a further stream type needs its own line.
template bool NetworkBehaviour::SerializeSyncVars(NetworkWriter&, bool);
template bool NetworkBehaviour::SerializeSyncVars(NetworkReader&, bool);
template bool NetworkBehaviour::SerializeSyncVars(MeasureStream&, bool);

void NetworkBehaviour::SendCommandInternal(std::string_view name,
                                           std::span<const uint8_t> arguments) {
    auto* identity = netIdentity();
    NetworkClient* client = identity != nullptr ? identity->client() : nullptr;
    if (client == nullptr || !client->isConnected()) {
        glue::WarnClientInactive(name);
        return;
    }
    // Only a warning: the command is still sent, and ownership is left for the server to judge.
    if (!identity->isOwned()) {
        NetLogWarning("[Client] Command '" + std::string(name) +
                      "' on an object this client does not own; the server will drop it");
    }
    client->SendCall(*identity, behaviourIndex, StableId(name), arguments);
}

bool NetworkBehaviour::PrepareRpc(std::string_view name, NetworkConnection*& target,
                                  bool targeted) {
    auto* identity = netIdentity();
    NetworkServer* server = identity != nullptr ? identity->server() : nullptr;
    if (server == nullptr || !server->isActive()) {
        glue::WarnServerInactive(name);
        return false;
    }
    // Written through the reference, so the caller's later SendRpcInternal gets the resolved owner
    // connection.
    if (targeted && target == nullptr) target = identity->connectionToClient();
    if (targeted && target == nullptr) {
        NetLogWarning("[Server] Targeted call '" + std::string(name) +
                      "' on an object without owner dropped");
        return false;
    }
    return server->HasReceivers(*identity, target);
}

void NetworkBehaviour::SendRpcInternal(std::string_view name, NetworkConnection* target,
                                       std::span<const uint8_t> arguments) {
    const uint32_t callId = StableId(name);
    const NetworkCalls::Entry* entry = NetworkCalls::Find(callId);
    // A name without a registered entry is treated as a call of which each one is delivered.
    const bool newestOnly =
        entry != nullptr && entry->delivery == NetworkCalls::Delivery::kNewestPerInterval;
    // Relies on PrepareRpc having returned true just before, which proves that both the identity
    // and its server exist.
    netIdentity()->server()->SendCall(*this, callId, arguments, target, newestOnly);
}

}  // namespace zoo::net
