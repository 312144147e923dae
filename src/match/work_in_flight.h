#pragma once

#include <map>
#include <string>
#include <utility>

namespace zoo::match {

/// Detached server work that outlives its room (a result being recorded, a room's release):
/// what a server that is shutting down waits for, and what it names when it cannot wait. Each
/// entry is a room id with what an operator needs to finish the work by hand.
class WorkInFlight {
  public:
    using Entries = std::multimap<std::string, std::string>;

    /// Keeps its entry listed for as long as it lives: held by the coroutine that does the work,
    /// it is listed until that work ends, whichever way.
    class Entry {
      public:
        Entry(WorkInFlight& owner, std::string roomId, std::string detail)
            : owner_(&owner), it_(owner.entries_.emplace(std::move(roomId), std::move(detail))) {}
        Entry(Entry&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), it_(other.it_) {}
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        Entry& operator=(Entry&&) = delete;
        ~Entry() {
            if (owner_ != nullptr) owner_->entries_.erase(it_);
        }

      private:
        WorkInFlight* owner_;
        Entries::iterator it_;
    };

    [[nodiscard]] Entry Add(std::string roomId, std::string detail = "") {
        return Entry(*this, std::move(roomId), std::move(detail));
    }
    const Entries& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

  private:
    Entries entries_;
};

}  // namespace zoo::match
