#pragma once
// The wake lock on the desktop: the GTK application's idle inhibit for the window that holds the
// app's view.

#include <gtk/gtk.h>

#include "brenmoor/core/wake_lock.h"

namespace brenmoor {

class GtkWakeLock final : public WakeLock {
 public:
  // `view`: any widget inside the app's window (the embedder's container).
  explicit GtkWakeLock(GtkWidget* view);
  ~GtkWakeLock() override;

  platform::Task<void> enable() override;
  bool held() const { return cookie_ != 0; }

  static constexpr const char* kReason = "Flying: the moving map stays on screen";

 private:
  GtkWidget* view_;
  GtkApplication* application_ = nullptr;
  guint cookie_ = 0;
};

}  // namespace brenmoor
