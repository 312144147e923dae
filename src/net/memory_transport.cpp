/*
 * Connects server and client transports inside one process by direct calls instead of sockets. A
 * server enters itself in a port table, a client finds it there, and from then on each side puts
 * events in the other's inbox. User callbacks run only from Poll, so both ends must be polled for
 * anything to be seen. The table and inboxes have no lock, so both ends belong on one thread.
 */
#include "net/memory_transport.h"

#include <atomic>
#include <string>

#include "net/net_log.h"

namespace zoo::net {

namespace {
// The pointers are not owned; Stop, which the server's destructor also calls, takes the entry out
// before it could dangle.
std::map<uint16_t, MemoryServerTransport*>& Listeners() {
    static std::map<uint16_t, MemoryServerTransport*> listeners;
    return listeners;
}
}  // namespace

// One counter serves every server in the process, so two servers never share a connection id.
int NextConnectionId() {
    static std::atomic<int> next{1};
    return next++;
}

MemoryServerTransport::~MemoryServerTransport() {
    Stop();
}

// A server already started keeps its port and reports success, whatever port is asked for. Port 0
// takes the first free one from 40000: with 40000 and 40001 in use it gets 40002. A taken explicit
// port returns false and changes nothing.
bool MemoryServerTransport::Start(uint16_t port) {
    if (active()) return true;
    auto& listeners = Listeners();
    if (port == 0) {
        port = 40000;
        while (listeners.count(port) != 0) ++port;
    } else if (listeners.count(port) != 0) {
        return false;
    }
    listeners[port] = this;
    port_ = port;
    return true;
}

void MemoryServerTransport::Stop() {
    if (!active()) return;
    Listeners().erase(port_);
    port_ = 0;
    // ServerGone only updates the client and queues its event, without calling back here, so
    // clients_ does not change during the loop.
    for (auto& [id, client] : clients_) client->ServerGone(CloseStatus::GoingAway());
    clients_.clear();
    // Events not yet polled are dropped, so the server gets no onDisconnected for connections
    // ended by Stop.
    inbox_.clear();
}

void MemoryServerTransport::Send(int connectionId, std::span<const uint8_t> frame) {
    auto it = clients_.find(connectionId);
    if (it == clients_.end()) return;
    // A frame of exactly the limit passes; one byte more closes the connection instead of sending.
    if (frame.size() > limits.maxMessageSize) {
        Disconnect(connectionId, {CloseCode::kMessageTooBig, "message too big"});
        return;
    }
    it->second->FromServer(frame);
}

void MemoryServerTransport::Disconnect(int connectionId, const CloseStatus& status) {
    auto it = clients_.find(connectionId);
    if (it == clients_.end()) return;
    it->second->ServerGone(status);
    // Once the entry is gone, a later ClientGone for this id finds nothing, so one connection
    // yields one disconnect event.
    clients_.erase(it);
    // The peer answers a close frame with the same status.
    inbox_.push_back({Event::kDisconnect, connectionId, {}, status});
}

void MemoryServerTransport::Poll() {
    while (!inbox_.empty()) {
        // The event is taken out before its callback runs, because the callback may call
        // Disconnect or Stop, which change the inbox. Events queued by a callback are handled in
        // this same Poll.
        Event event = std::move(inbox_.front());
        inbox_.pop_front();
        switch (event.kind) {
            case Event::kConnect:
                if (onConnected) {
                    auto client = clients_.find(event.connectionId);
                    // The client may have left between Accept and this Poll; onConnected still
                    // runs, with an empty address, and the queued disconnect follows.
                    const std::string address =
                        client != clients_.end() ? client->second->remoteAddress : "";
                    onConnected(event.connectionId, address);
                }
                break;
            case Event::kData:
                if (onData) onData(event.connectionId, event.bytes);
                break;
            case Event::kDisconnect:
                if (onDisconnected) onDisconnected(event.connectionId, event.peer);
                break;
        }
    }
}

void MemoryServerTransport::Accept(MemoryClientTransport* client, int connectionId) {
    // Registered at once, not at the next Poll, so frames the client sends straight away are
    // accepted and queue behind the connect event.
    clients_[connectionId] = client;
    inbox_.push_back({Event::kConnect, connectionId, {}});
}

void MemoryServerTransport::FromClient(int connectionId, std::span<const uint8_t> frame) {
    if (clients_.count(connectionId) == 0) return;
    if (frame.size() > limits.maxMessageSize) {
        NetLogError("[Transport] Frame from connection " + std::to_string(connectionId) +
                    " exceeds the message size limit; closing it");
        Disconnect(connectionId, {CloseCode::kMessageTooBig, "message too big"});
        return;
    }
    // The bytes are copied because the span views the sender's buffer, which need not last until
    // Poll.
    inbox_.push_back({Event::kData, connectionId, {frame.begin(), frame.end()}});
}

void MemoryServerTransport::ClientGone(int connectionId, const CloseStatus& peer) {
    if (clients_.erase(connectionId) == 0) return;
    inbox_.push_back({Event::kDisconnect, connectionId, {}, peer});
}

MemoryClientTransport::~MemoryClientTransport() {
    // Without this the server would keep a pointer to a destroyed client.
    if (server_ != nullptr) server_->ClientGone(connectionId_, CloseStatus::Abnormal());
}

void MemoryClientTransport::Connect(const std::string&, uint16_t port, bool) {
    if (state_ != State::kIdle) return;
    auto it = Listeners().find(port);
    if (it == Listeners().end()) {
        // With no listener on the port, the failure arrives as a disconnect at the next Poll, and
        // the state stays idle.
        inbox_.push_back({Event::kDisconnect, {}});
        return;
    }
    server_ = it->second;
    connectionId_ = NextConnectionId();
    state_ = State::kConnecting;
    server_->Accept(this, connectionId_);
    inbox_.push_back({Event::kConnect, {}});
}

void MemoryClientTransport::Disconnect(const CloseStatus& status) {
    if (state_ == State::kIdle) return;
    if (server_ != nullptr) server_->ClientGone(connectionId_, status);
    server_ = nullptr;
    state_ = State::kIdle;
    // Frames not yet polled are discarded, so the disconnect is the next event the client's
    // callbacks see.
    inbox_.clear();
    inbox_.push_back({Event::kDisconnect, {}, status});
}

void MemoryClientTransport::Send(std::span<const uint8_t> frame) {
    if (state_ == State::kIdle || server_ == nullptr) return;
    server_->FromClient(connectionId_, frame);
}

void MemoryClientTransport::Poll() {
    while (!inbox_.empty()) {
        Event event = std::move(inbox_.front());
        inbox_.pop_front();
        switch (event.kind) {
            case Event::kConnect:
                if (state_ == State::kConnecting) state_ = State::kConnected;
                if (onConnected) onConnected();
                break;
            case Event::kData:
                if (onData) onData(event.bytes);
                break;
            case Event::kDisconnect:
                state_ = State::kIdle;
                if (onDisconnected) onDisconnected(event.peer);
                break;
        }
    }
}

void MemoryClientTransport::FromServer(std::span<const uint8_t> frame) {
    inbox_.push_back({Event::kData, {frame.begin(), frame.end()}});
}

void MemoryClientTransport::ServerGone(const CloseStatus& peer) {
    // Cleared at once so that later sends and the destructor do not reach the server. The state
    // changes only when Poll reaches the disconnect, after frames queued earlier have been
    // delivered.
    server_ = nullptr;
    if (state_ == State::kIdle) return;
    inbox_.push_back({Event::kDisconnect, {}, peer});
}

}  // namespace zoo::net
