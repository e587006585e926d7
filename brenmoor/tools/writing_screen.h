#pragma once
// The notes screen: a free-hand drawing pad with three colours and an eraser, undo, redo, clear,
// and a save of the drawing as a picture among the documents. The drawing is the user database's
// one sketch: loaded when the screen opens (an undoable step), stored when it is left. A change of
// theme sets the pen back to the theme's colour and keeps what was drawn. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <array>
#include <memory>
#include <string>

#include "brenmoor/core/storage.h"
#include "brenmoor/tools/color_button_widget.h"
#include "brenmoor/tools/tool_page_widget.h"
#include "platform/async/liveness.h"
#include "platform/ui/drawing_pad.h"
#include "platform/ui/drawing_state.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class WritingScreen : public platform::ui::Screen {
 public:
  static constexpr double kPenWidth = 2;
  static constexpr double kEraserWidth = 10;
  static constexpr std::uint32_t kRed = 0xFFF44336;
  static constexpr std::uint32_t kGreen = 0xFF4CAF50;

  explicit WritingScreen(Storage& storage);
  // Stores the sketch (not waited for).
  ~WritingScreen() override;
  Gtk::Widget& widget() override { return page_.root(); }

  platform::ui::DrawingState& notifier() { return notifier_; }
  // The stored sketch has been read (and put on the pad when there was one).
  bool loaded() const { return loaded_; }
  int savesDone() const { return savesDone_; }

  // What the tests drive and read.
  Gtk::Button& undoButton() { return undo_; }
  Gtk::Button& redoButton() { return redo_; }
  Gtk::Button& clearButton() { return clear_; }
  Gtk::Button& saveButton() { return save_; }
  // The theme colour (black or white), red, green.
  ColorButton& colorButton(int index) { return *colours_.at(index); }
  ColorButton& eraserButton() { return *eraser_; }
  platform::ui::DrawingPad& pad() { return pad_; }

 private:
  bool light() const;
  std::uint32_t themeColour() const { return light() ? 0xFF000000 : 0xFFFFFFFF; }
  void setUpPen();
  void applyTheme();
  void updateTools();
  platform::Task<void> load();
  platform::Task<void> saveToDocuments();

  Storage& storage_;
  platform::Liveness alive_;
  platform::ui::DrawingState notifier_;
  bool loaded_ = false;
  int savesDone_ = 0;

  ToolPage page_{"Notes"};
  Gtk::Button undo_, redo_, clear_, save_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  platform::ui::DrawingPad pad_{notifier_};
  Gtk::Box toolbar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::array<std::unique_ptr<ColorButton>, 3> colours_;
  std::unique_ptr<ColorButton> eraser_;
  platform::ListenerHandle changeListener_;
  platform::ListenerHandle themeListener_;
};

}  // namespace brenmoor
