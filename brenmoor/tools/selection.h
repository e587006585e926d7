#pragma once
// Which stored record a drawer screen shows after it has read its table (newest first): the one
// whose key is the stored selection, else the newest. An absent list (a failed read) or an empty
// one leaves the current choice as it was.

#include <optional>
#include <string>
#include <vector>

namespace brenmoor {

template <typename T, typename Key>
std::optional<std::string> selectStored(const std::optional<std::vector<T>>& list, const std::string& stored,
                                        std::optional<std::string> current, Key key) {
  if (!list || list->empty()) return current;
  std::optional<std::string> selected = key(list->front());
  for (const auto& record : *list) {
    if (key(record) == stored) selected = key(record);
  }
  return selected;
}

// The record of the selected key when there is a list and a selection; none otherwise.
template <typename T, typename Key>
const T* findSelected(const std::optional<std::vector<T>>& list, const std::optional<std::string>& selected, Key key) {
  if (!list || !selected) return nullptr;
  for (const auto& record : *list) {
    if (key(record) == *selected) return &record;
  }
  return nullptr;
}

}  // namespace brenmoor
