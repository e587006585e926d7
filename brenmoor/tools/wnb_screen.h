#pragma once
// The weight-and-balance screen: the sheet's name, its chart of arm against weight with the four
// range fields at its edges, twenty loading lines with their moments and the totals, and Edit/Save
// and the delete swipe. The stored sheets are re-read at every rebuild; the chosen sheet is the
// setting "key-user-wnb". What the user changes goes through WnbEditor. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "brenmoor/core/storage.h"
#include "brenmoor/tools/tool_page_widget.h"
#include "brenmoor/tools/wnb.h"
#include "brenmoor/tools/wnb_chart.h"
#include "platform/async/liveness.h"
#include "platform/ui/paint_area.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class WnbScreen : public platform::ui::Screen {
 public:
  explicit WnbScreen(Storage& storage);
  ~WnbScreen() override;
  Gtk::Widget& widget() override { return page_.root(); }

  const WnbEditor& editor() const { return editor_; }
  // Reads of the stored sheets that have come back (a test waits for the next one), and whether
  // the latest one is still under way.
  int readsDone() const { return readsDone_; }
  bool reading() const { return reading_; }

  // What the tests drive and read.
  Gtk::Entry& nameEntry() { return name_; }
  Gtk::Entry& boundEntry(WnbBound bound) { return bounds_[static_cast<int>(bound)]; }
  Gtk::Entry& descriptionEntry(std::size_t line) { return lines_.at(line)->description; }
  Gtk::Entry& weightEntry(std::size_t line) { return lines_.at(line)->weight; }
  Gtk::Entry& armEntry(std::size_t line) { return lines_.at(line)->arm; }
  Gtk::Label& momentLabel(std::size_t line) { return lines_.at(line)->moment; }
  std::size_t lineCount() const { return lines_.size(); }
  Gtk::Label& totalWeight() { return totalWeight_; }
  Gtk::Label& totalArm() { return totalArm_; }
  Gtk::Label& totalMoment() { return totalMoment_; }
  Gtk::Button& editButton() { return edit_; }
  DeleteSwipe& deleteControl() { return delete_; }
  TextSelector& selector() { return selector_; }
  platform::ui::PaintArea& chart() { return chart_; }

 private:
  struct Line {
    Gtk::Entry description, weight, arm;
    Gtk::Label moment;
  };

  void build();
  void makeContent();
  void refresh();
  void makeLines();
  void onEditOrSave();
  platform::Task<void> save();
  void onDelete();
  WnbChartStyle chartStyle() const;

  Storage& storage_;
  platform::Liveness alive_;
  WnbEditor editor_;
  // The list of the last read: none before the first read has come back, or when it failed.
  std::optional<std::vector<Wnb>> list_;
  int readsDone_ = 0;
  bool reading_ = false;
  bool refreshing_ = false;

  ToolPage page_{"W&B"};
  TextSelector selector_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry name_;
  Gtk::Overlay square_;
  platform::ui::PaintArea chart_;
  std::array<Gtk::Entry, 4> bounds_;
  Gtk::Grid grid_;
  std::vector<std::unique_ptr<Line>> lines_;
  Gtk::Label totalWeight_, totalArm_, totalMoment_;
  Gtk::Box controls_{Gtk::ORIENTATION_HORIZONTAL, 12};
  DeleteSwipe delete_;
  Gtk::Button edit_;
  sigc::connection squareIdle_;
};

}  // namespace brenmoor
