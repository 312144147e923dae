#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zoo::standin {

/// One text frame a realtime client sent, with the number of its connection (1, 2, ... in the
/// order the connections were accepted).
struct RealtimeFrame {
    int connection = 0;
    std::string text;
};

/// The stand-in's realtime websocket ("/realtime/v1/websocket"): records the text frames that
/// clients send, pushes scripted frames and closes connections from the server side. Every
/// accessor locks, so tests may call it from their own thread at any moment.
class RealtimeEndpoint {
  public:
    RealtimeEndpoint();
    ~RealtimeEndpoint();
    RealtimeEndpoint(const RealtimeEndpoint&) = delete;
    RealtimeEndpoint& operator=(const RealtimeEndpoint&) = delete;

    std::vector<RealtimeFrame> Frames() const;
    void ClearFrames();
    /// Connections accepted so far.
    int ConnectionCount() const;
    int OpenConnectionCount() const;

    /// Sends `text` as one text frame on every open connection.
    void Push(const std::string& text);
    /// Sends a close frame (normal closure) on every open connection.
    void CloseConnections();

    struct Impl;
    const std::shared_ptr<Impl>& impl() const { return impl_; }

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace zoo::standin
