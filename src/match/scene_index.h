#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zoo::match {

/// A process-wide registry in enable order (`all`) with a per-scene view that keeps the same
/// relative order, so "the first entry of the registry in this scene" costs the scene's own
/// entries only, however many rooms the process holds.
template <class T, class SceneKey>
class SceneIndex {
  public:
    void Add(T* item, SceneKey scene) {
        ++version_;
        entries_.push_back({item, ++seq_, scene});
        all_.push_back(item);
        InsertInScene(entries_.back());
    }
    void Remove(T* item) {
        auto it = Find(item);
        if (it == entries_.end()) return;
        ++version_;
        EraseFromScene(*it);
        entries_.erase(it);
        all_.erase(std::find(all_.begin(), all_.end(), item));
    }
    /// The item now lives in another scene (moved after creation).
    void Move(T* item, SceneKey scene) {
        auto it = Find(item);
        if (it == entries_.end() || it->scene == scene) return;
        ++version_;
        EraseFromScene(*it);
        it->scene = scene;
        InsertInScene(*it);
    }
    const std::vector<T*>& All() const { return all_; }
    /// Changes with every change of the registry; what InScene gave stays valid until then.
    uint64_t version() const { return version_; }
    const std::vector<T*>& InScene(SceneKey scene) const {
        static const std::vector<T*> kEmpty;
        auto it = byScene_.find(scene);
        return it == byScene_.end() ? kEmpty : it->second.items;
    }

  private:
    struct Entry {
        T* item;
        uint64_t seq;
        SceneKey scene;
    };
    struct Bucket {
        std::vector<T*> items;
        std::vector<uint64_t> seqs;
    };
    typename std::vector<Entry>::iterator Find(T* item) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [item](const Entry& e) { return e.item == item; });
    }
    void InsertInScene(const Entry& e) {
        Bucket& b = byScene_[e.scene];
        auto pos = std::upper_bound(b.seqs.begin(), b.seqs.end(), e.seq);
        auto offset = pos - b.seqs.begin();
        b.seqs.insert(pos, e.seq);
        b.items.insert(b.items.begin() + offset, e.item);
    }
    void EraseFromScene(const Entry& e) {
        auto bit = byScene_.find(e.scene);
        if (bit == byScene_.end()) return;
        Bucket& b = bit->second;
        auto pos = std::lower_bound(b.seqs.begin(), b.seqs.end(), e.seq);
        if (pos == b.seqs.end() || *pos != e.seq) return;
        auto offset = pos - b.seqs.begin();
        b.seqs.erase(pos);
        b.items.erase(b.items.begin() + offset);
        if (b.items.empty()) byScene_.erase(bit);
    }

    std::vector<Entry> entries_;
    std::vector<T*> all_;
    std::unordered_map<SceneKey, Bucket> byScene_;
    uint64_t seq_ = 0;
    uint64_t version_ = 1;
};

/// What a per-scene lookup gave, kept until the scene or the registry's version changes: a
/// component asking every frame for its room's battlefield or rules then pays a compare instead
/// of a hash lookup in a map of every room. Registry versions start at 1, so the first Get
/// always looks up.
template <class SceneKey, class Value>
class SceneLookupCache {
  public:
    template <class Lookup>
    Value Get(SceneKey scene, uint64_t version, Lookup&& lookup) {
        if (scene != scene_ || version != version_) {
            value_ = lookup(scene);
            scene_ = scene;
            version_ = version;
        }
        return value_;
    }

  private:
    SceneKey scene_{};
    uint64_t version_ = 0;
    Value value_{};
};

}  // namespace zoo::match
