#pragma once
// The frame the drawer's tool screens share: a title bar (back, the title, actions at its right end)
// over the body; and the delete control that runs its action when swiped away from right to left.
// Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/swipe_row.h"

namespace brenmoor {

class ToolPage {
 public:
  explicit ToolPage(const std::string& title);
  ToolPage(const ToolPage&) = delete;
  ToolPage& operator=(const ToolPage&) = delete;

  Gtk::Box& root() { return root_; }
  Gtk::Label& title() { return title_; }
  // Packed from the left; they stand at the bar's right end.
  Gtk::Box& actions() { return actions_; }
  Gtk::Box& body() { return body_; }
  // Fills the body with the content in a vertically scrolling window.
  void setScrollingBody(Gtk::Widget& content);
  Gtk::Button& backButton() { return back_; }
  // Hides the title bar and the body (an empty area while a screen waits for its data), or shows
  // them again.
  void setShown(bool shown);

 private:
  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scroll_;
};

// A leftward-swipe icon over the word "Delete" in small type. Swiped away from right to left it
// emits signalSwiped() and comes back to rest; a swipe the other way only slides back.
class DeleteSwipe : public platform::ui::SwipeToDeleteRow {
 public:
  DeleteSwipe();
  sigc::signal<void()>& signalSwiped() { return swiped_; }
  // Content width: the swipe must travel 40 % of it.
  static constexpr int kWidth = 120;

 private:
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Image icon_;
  Gtk::Label label_;
  sigc::signal<void()> swiped_;
};

// An info icon that shows its text in a bubble when tapped; the bubble goes after 30 s or at the
// next tap.
class InfoButton : public Gtk::Button {
 public:
  static constexpr unsigned kShownMs = 30000;

  explicit InfoButton(const std::string& text);
  ~InfoButton() override;
  bool showing() const { return popover_.get_visible(); }
  std::string text() const { return label_.get_text(); }
  void setText(const std::string& text) { label_.set_text(text); }

 private:
  Gtk::Popover popover_;
  Gtk::Label label_;
  sigc::connection timer_;
};

// A drop-down of texts whose changes made by the program are not reported: setItems() fills it and
// shows `active`; a choice of the user calls onChoose with the text chosen.
class TextSelector : public Gtk::ComboBoxText {
 public:
  explicit TextSelector(std::function<void(const std::string&)> onChoose);
  void setItems(const std::vector<std::string>& items, const std::string& active);
  // The user's choice of the item at that index (what a click in the list does).
  void choose(int index) { set_active(index); }

 private:
  std::function<void(const std::string&)> onChoose_;
  bool filling_ = false;
};

}  // namespace brenmoor
