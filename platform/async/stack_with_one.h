#pragma once
// The one-slot hand-over between the position sources and the one-second tick: any number of pushes
// between two pops, of which the tick takes only the newest. The stack is never empty.

#include <utility>
#include <vector>

namespace platform {

template <typename T>
class StackWithOne {
 public:
  // A stack must hold an item from the start, so that pop() always has one to give.
  explicit StackWithOne(T first) { list.push_back(std::move(first)); }

  void push(T item) { list.push_back(std::move(item)); }

  // The newest item; afterwards it is the only one kept.
  T pop() {
    if (list.size() > 1) list.erase(list.begin(), list.end() - 1);
    return list.back();
  }

  std::vector<T> list;
};

}  // namespace platform
