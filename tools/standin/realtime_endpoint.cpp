/*
 * Runs the server end of the realtime websocket: it records clients' text frames, sends pushed
 * ones and closes connections on demand. AcceptRealtime creates a Session, which joins the shared
 * Impl after its handshake and then reads until an error removes it. Pending handlers own the
 * session, while Impl keeps weak pointers, so a finished connection frees itself. Calls from other
 * threads lock Impl's mutex to find the sessions, then post the socket work to the socket's
 * executor.
 */
#include "standin/realtime_endpoint.h"

#include <deque>
#include <mutex>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "standin/realtime_session.h"

namespace zoo::standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class Session;

// The mutex guards all the other fields. Sessions share ownership of this state, so it outlives
// the endpoint while one of them remains.
struct RealtimeEndpoint::Impl {
    mutable std::mutex mutex;
    std::vector<RealtimeFrame> frames;
    std::vector<std::weak_ptr<Session>> open;
    int accepted = 0;

    // Returns strong pointers and releases the lock, so callers can use the sessions without
    // holding the mutex and none is destroyed meanwhile.
    std::vector<std::shared_ptr<Session>> OpenSessions() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Session>> sessions;
        for (auto& weak : open)
            if (auto session = weak.lock()) sessions.push_back(std::move(session));
        return sessions;
    }
};

/// One client connection; runs on the stand-in's I/O thread.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, std::shared_ptr<RealtimeEndpoint::Impl> endpoint)
        : ws_(std::move(socket)), endpoint_(std::move(endpoint)) {}

    void Start(beast::http::request<beast::http::string_body> request) {
        // The HTTP side has already read the upgrade request, so it is passed in instead of being
        // read from the socket. A failed handshake gets no number and is not listed.
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            {
                std::lock_guard lock(self->endpoint_->mutex);
                self->number_ = ++self->endpoint_->accepted;
                self->endpoint_->open.push_back(self);
            }
            self->Read();
        });
    }

    void Push(std::string text) {
        // Posting keeps outbox_, writing_ and closing_ on the executor, so they need no lock.
        asio::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)] {
            self->outbox_.push_back(text);
            // A websocket stream allows one write at a time; while one runs, the text waits in the
            // queue and the write's handler sends it.
            if (!self->writing_) self->Write();
        });
    }

    void Close() {
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            if (self->closing_) return;
            self->closing_ = true;
            // The pending read then completes with an error, and that is what calls Forget.
            self->ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {});
        });
    }

  private:
    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Forget();
            if (self->ws_.got_text()) {
                std::lock_guard lock(self->endpoint_->mutex);
                self->endpoint_->frames.push_back(
                    RealtimeFrame{self->number_, beast::buffers_to_string(self->buffer_.data())});
            }
            // Binary frames are dropped here unrecorded. Without this step the next message would
            // be appended to the last one.
            self->buffer_.consume(self->buffer_.size());
            self->Read();
        });
    }

    void Write() {
        if (closing_) return;
        writing_ = true;
        ws_.text(true);
        // The buffer refers to the queued string without copying it, so the string is popped after
        // the write has finished.
        ws_.async_write(asio::buffer(outbox_.front()),
                        [self = shared_from_this()](beast::error_code ec, size_t) {
                            self->writing_ = false;
                            if (ec) return;
                            self->outbox_.pop_front();
                            if (!self->outbox_.empty()) self->Write();
                        });
    }

    void Forget() {
        std::lock_guard lock(endpoint_->mutex);
        auto& open = endpoint_->open;
        // Clears out expired entries along with this session.
        std::erase_if(open, [this](const std::weak_ptr<Session>& weak) {
            auto session = weak.lock();
            return !session || session.get() == this;
        });
    }

    websocket::stream<tcp::socket> ws_;
    std::shared_ptr<RealtimeEndpoint::Impl> endpoint_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    bool writing_ = false;
    bool closing_ = false;
    int number_ = 0;
};

void AcceptRealtime(RealtimeEndpoint& endpoint, tcp::socket socket,
                    beast::http::request<beast::http::string_body> request) {
    std::make_shared<Session>(std::move(socket), endpoint.impl())->Start(std::move(request));
}

RealtimeEndpoint::RealtimeEndpoint() : impl_(std::make_shared<Impl>()) {}
RealtimeEndpoint::~RealtimeEndpoint() = default;

std::vector<RealtimeFrame> RealtimeEndpoint::Frames() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->frames;
}

void RealtimeEndpoint::ClearFrames() {
    std::lock_guard lock(impl_->mutex);
    impl_->frames.clear();
}

// Does not fall when a connection closes, unlike OpenConnectionCount.
int RealtimeEndpoint::ConnectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

int RealtimeEndpoint::OpenConnectionCount() const {
    return static_cast<int>(impl_->OpenSessions().size());
}

// Returns before the frames are sent. A session still in its handshake is not listed yet and
// misses the text.
void RealtimeEndpoint::Push(const std::string& text) {
    for (auto& session : impl_->OpenSessions()) session->Push(text);
}

void RealtimeEndpoint::CloseConnections() {
    for (auto& session : impl_->OpenSessions()) session->Close();
}

}  // namespace zoo::standin
