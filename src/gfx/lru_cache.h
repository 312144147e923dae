/*
 * Keeps entries in a list from most to least recently used, with a hash index of iterators into
 * it, so finding, inserting and evicting need no scan of the list. A returned pointer or reference
 * lasts until its entry is evicted or cleared.
 */
#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace zoo::gfx {

/// A bounded map that forgets the entry used longest ago. Main thread only.
template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
  public:
    // At least 1, because with 0 Insert would evict the very entry it returns.
    explicit LruCache(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}

    /// The cached value (now the most recent), or nullptr.
    Value* Find(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        // splice relinks the node without copying it, so the iterator in the index stays valid.
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    Value& Insert(const Key& key, Value value) {
        if (auto* found = Find(key)) return *found = std::move(value);
        order_.emplace_front(key, std::move(value));
        index_.emplace(order_.front().first, order_.begin());
        if (order_.size() > capacity_) {
            // The index goes first, as its key is read from the node that pop_back destroys.
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        return order_.front().second;
    }
    void Clear() {
        index_.clear();
        order_.clear();
    }
    std::size_t size() const { return order_.size(); }

  private:
    std::size_t capacity_;
    std::list<std::pair<Key, Value>> order_;
    std::unordered_map<Key, typename std::list<std::pair<Key, Value>>::iterator, Hash> index_;
};

}  // namespace zoo::gfx
