#pragma once
// LruCache: entries up to a total cost; putting one more evicts the least recently used until the
// total is back within the capacity. By default every entry costs 1 (a capacity counts entries); a
// cost function makes it count what the entries hold, bytes say. get() counts as a use. Not
// thread-safe: one owner (a tile layer on the main thread).

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace platform::map {

template <typename K, typename V, typename Hash = std::hash<K>>
class LruCache {
 public:
  using Cost = std::function<std::size_t(const V&)>;
  using Keep = std::function<bool(const K&)>;

  explicit LruCache(std::size_t capacity) : LruCache(capacity, [](const V&) { return std::size_t{1}; }) {}
  LruCache(std::size_t capacity, Cost cost) : capacity_(capacity == 0 ? 1 : capacity), cost_(std::move(cost)) {}

  std::size_t size() const { return index_.size(); }
  std::size_t capacity() const { return capacity_; }
  // The summed cost of the entries.
  std::size_t total() const { return total_; }

  // The value, marked as just used; null when absent.
  V* get(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }
  // The value without marking it used.
  const V* peek(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->value;
  }
  bool contains(const K& key) const { return index_.contains(key); }

  // Puts the value as the most recent entry, then evicts from the least recent end until the total
  // fits. The entry just put is never evicted, nor those that `keep` holds (the tiles on screen,
  // say): with those alone over the capacity the total stays over it until they are let go.
  void put(const K& key, V value, const Keep& keep = {}) {
    const std::size_t cost = cost_(value);
    auto it = index_.find(key);
    if (it != index_.end()) {
      total_ -= it->second->cost;
      it->second->value = std::move(value);
      it->second->cost = cost;
      order_.splice(order_.begin(), order_, it->second);
    } else {
      order_.push_front(Entry{key, std::move(value), cost});
      index_.emplace(key, order_.begin());
    }
    total_ += cost;
    auto at = order_.end();
    while (total_ > capacity_ && at != order_.begin()) {
      --at;
      if (at == order_.begin()) break;  // the entry just put
      if (keep && keep(at->key)) continue;
      total_ -= at->cost;
      index_.erase(at->key);
      at = order_.erase(at);
    }
  }

  void erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    total_ -= it->second->cost;
    order_.erase(it->second);
    index_.erase(it);
  }

  void clear() {
    index_.clear();
    order_.clear();
    total_ = 0;
  }

 private:
  struct Entry {
    K key;
    V value;
    std::size_t cost;
  };

  std::size_t capacity_;
  Cost cost_;
  std::size_t total_ = 0;
  std::list<Entry> order_;  // most recent first
  std::unordered_map<K, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace platform::map
