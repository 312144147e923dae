#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zoo::engine {

using EventToken = std::uint64_t;

namespace detail {
void LogHandlerException(const char* what);
}

/// Multicast event (C#-style delegate). Handlers run in subscription order; a handler that
/// throws is logged and the others still run. Subscribing or unsubscribing from inside a
/// handler is safe: the change applies from the next Invoke.
template <class... Args>
class Event {
  public:
    EventToken Subscribe(std::function<void(Args...)> handler) {
        EventToken token = ++lastToken_;
        handlers_.push_back(
            {token, std::make_shared<std::function<void(Args...)>>(std::move(handler))});
        return token;
    }
    bool Unsubscribe(EventToken token) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->token == token) {
                handlers_.erase(it);
                return true;
            }
        }
        return false;
    }
    void Clear() { handlers_.clear(); }
    std::size_t Count() const { return handlers_.size(); }

    void Invoke(Args... args) const {
        auto snapshot = handlers_;
        for (auto& h : snapshot) {
            if (!StillSubscribed(h.token)) continue;
            try {
                (*h.fn)(args...);
            } catch (const std::exception& e) {
                detail::LogHandlerException(e.what());
            } catch (...) {
                detail::LogHandlerException("unknown exception");
            }
        }
    }
    void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

  private:
    struct Entry {
        EventToken token;
        std::shared_ptr<std::function<void(Args...)>> fn;
    };
    bool StillSubscribed(EventToken t) const {
        for (auto& h : handlers_)
            if (h.token == t) return true;
        return false;
    }
    std::vector<Entry> handlers_;
    EventToken lastToken_ = 0;
};

}  // namespace zoo::engine
