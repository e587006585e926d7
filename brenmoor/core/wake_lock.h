#pragma once
// Keeps the screen on while the program runs. The desktop form lives with the screens; the model
// sees only this.

#include "platform/async/task.h"

namespace brenmoor {

class WakeLock {
 public:
  virtual ~WakeLock() = default;
  // Fails when the desktop refuses; callers may ignore that.
  virtual platform::Task<void> enable() = 0;
};

}  // namespace brenmoor
