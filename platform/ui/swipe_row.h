#pragma once
// SwipeToDeleteRow: holds one row's content; swiping it sideways past 40 % of its width emits
// signalDelete() (the owner removes the row), a shorter swipe slides it back. The row's background
// shows the delete colour and the word "Delete" while it slides. Clicks on the content are left to it.
// Main thread only.

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>

#include "platform/ui/swipe_tracker.h"

namespace platform::ui {

class SwipeToDeleteRow : public Gtk::EventBox {
 public:
  SwipeToDeleteRow();
  ~SwipeToDeleteRow() override;

  sigc::signal<void()>& signalDelete() { return deleted_; }
  double offset() const { return tracker_.offset(); }
  // Back at rest (after the owner chose to keep a deleted row).
  void reset();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  SwipeTracker tracker_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  sigc::signal<void()> deleted_;
};

}  // namespace platform::ui
