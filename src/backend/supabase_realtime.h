#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/task.h"
#include "platform/json_util.h"

namespace zoo::backend {

/// One message of the realtime service, in both directions.
struct RealtimeMessage {
    std::optional<std::string> topic;
    std::optional<std::string> event;
    /// A JSON object; null when absent.
    platform::Json payload;
    /// The sender's message number in decimal digits.
    std::optional<std::string> ref;

    /// The four keys, absent values as null.
    platform::Json ToJson() const;
    /// Nothing when the text is not a JSON object; other keys are ignored.
    static std::optional<RealtimeMessage> FromJson(std::string_view text);
};

/// The realtime address for a backend base URL: only the scheme changes ("https://" to "wss://",
/// "http://" to "ws://"), then the socket path, the public key and the protocol version.
std::string RealtimeSocketUrl(const std::string& baseUrl, const std::string& anonKey);

class SupabaseRealtime;

/// One channel of the realtime socket and its listeners by event name.
class RealtimeChannel {
  public:
    using Callback = std::function<void(const RealtimeMessage&)>;

    RealtimeChannel(std::string topic, SupabaseRealtime& socket);

    // Each builds a message with the channel's topic and the next ref and completes once the
    // frame is sent; none waits for the service's reply.
    engine::Task<void> Subscribe();
    engine::Task<void> Unsubscribe();
    engine::Task<void> Broadcast(const std::string& eventName, const platform::Json& payload);
    engine::Task<void> Track(const platform::Json& presence);

    RealtimeChannel& On(const std::string& event, Callback callback);
    /// Listens to "postgres_changes"; the schema, table and filter are not sent.
    RealtimeChannel& OnPostgresChange(const std::string& schema, const std::string& table,
                                      const std::string& filter, Callback callback);
    /// Calls the message event's listeners in the order they were added.
    void HandleMessage(const RealtimeMessage& message);

    const std::string& Topic() const { return _topic; }

  private:
    engine::Task<void> Push(std::string event, platform::Json payload);

    std::string _topic;
    SupabaseRealtime& _socket;
    std::map<std::string, std::vector<Callback>> _listeners;
};

/// The client of the backend's realtime websocket: one connection with a receive loop, a
/// 30-second heartbeat and a table of channels. Everything runs on the main thread; the socket's
/// I/O is polled once per frame by the loops.
class SupabaseRealtime {
  public:
    /// Incoming messages longer than this are dropped whole, with a log line.
    static constexpr size_t kMaxMessageBytes = 4096;
    static constexpr int64_t kHeartbeatMilliseconds = 30000;

    SupabaseRealtime();
    ~SupabaseRealtime();
    SupabaseRealtime(const SupabaseRealtime&) = delete;
    SupabaseRealtime& operator=(const SupabaseRealtime&) = delete;

    bool IsConnected() const { return _isConnected; }
    /// Refs count 1, 2, 3 ... across every channel and heartbeat of the client.
    std::string GetNextRef();
    /// Opens the connection when not connected; a failure is logged and leaves the client
    /// disconnected. Always completes normally.
    engine::Task<void> Connect();
    /// The channel of that name, made (and kept) on first use; nothing is sent.
    RealtimeChannel& Channel(const std::string& name);
    /// Connects first when not connected, then queues the message as one text frame; completes
    /// once it is written (or the connection is gone). Frames never interleave.
    engine::Task<void> Send(RealtimeMessage message);
    /// Drops the current connection; the next send connects again. Channels and refs stay.
    void Dispose();

    const std::string& SocketUrl() const { return _wsUrl; }
    /// Blocks up to `maxMilliseconds` for socket activity of the current connection. For loops
    /// that wait on the network without spinning (tests, tools).
    void WaitForActivity(int maxMilliseconds);

    struct Connection;

  private:
    engine::Task<void> ReceiveLoop(std::shared_ptr<Connection> connection);
    engine::Task<void> HeartbeatLoop(std::shared_ptr<Connection> connection);
    void Route(const std::string& text);

    std::shared_ptr<Connection> _ws;
    std::string _wsUrl;
    std::map<std::string, std::unique_ptr<RealtimeChannel>> _channels;
    bool _isConnected = false;
    int32_t _refCounter = 0;
    /// Set while a connection is being opened, so concurrent sends share one attempt.
    std::shared_ptr<bool> _connecting;
    /// Cleared by the destructor, for sends that resume after it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace zoo::backend
