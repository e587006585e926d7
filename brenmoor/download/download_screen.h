#pragma once
// The download screen ("/download"): the chart catalogue as expandable categories of items, each
// row with its state icon, name, status text and a progress ring with a stop button while its job
// runs; taps mark items for download, update or removal, Start hands the marks to the download
// manager, and a button at the bottom right chooses this cycle or the next. The information button
// shows the picture of the regions, which the user can zoom and pan.
//
// Leaving the screen stops nothing: jobs belong to the manager, and a running job's progress shows
// again when the screen is opened anew. Main thread only.

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/expander.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/download/download_screen_state.h"
#include "platform/notify/value_notifier.h"
#include "platform/ui/paint_area.h"
#include "platform/ui/screen.h"
#include "platform/ui/zoom_pan_view.h"

namespace brenmoor {

// One item's row: a tap area (icon, name, status text) that takes taps while the item has no job,
// and beside it the ring and stop button of a running job, which stays usable meanwhile.
class DownloadRow : public Gtk::ListBoxRow {
 public:
  explicit DownloadRow(std::shared_ptr<Chart> chart);

  // Shows the item as it is now.
  void rebuild();

  const std::shared_ptr<Chart>& chart() const { return chart_; }
  Gtk::Button& tapArea() { return tap_; }
  Gtk::Image& icon() { return icon_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& subtitle() { return subtitle_; }
  Gtk::Button& stopButton() { return stop_; }
  // The ring's filled share, 0 to 1.
  double ringFraction() const { return fraction_; }

 private:
  std::shared_ptr<Chart> chart_;
  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button tap_;
  Gtk::Box tapBox_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image icon_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Overlay trailing_;
  platform::ui::PaintArea ring_;
  Gtk::Button stop_;
  double fraction_ = 0;
};

class DownloadScreen : public platform::ui::Screen {
 public:
  // Over the catalogue (the program's own unless a test gives one) and the packaged assets.
  DownloadScreen(DownloadManager& manager, std::string assetsDir,
                 const DownloadScreenState::Categories& categories);
  ~DownloadScreen() override;

  Gtk::Widget& widget() override { return root_; }
  bool onBack() override;

  DownloadScreenState& state() { return state_; }
  Gtk::Button& startButton() { return start_; }
  Gtk::Button& cycleButton() { return cycle_; }
  Gtk::Button& infoButton() { return info_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Label& notice() { return notice_; }
  Gtk::Expander* category(const std::string& name);
  DownloadRow* row(const std::string& filename);
  // The regions picture over the whole screen, and its close button.
  Gtk::Widget& regions() { return regions_; }
  Gtk::Button& closeRegions() { return close_; }
  platform::ui::ZoomPanView& regionsView() { return regionsView_; }
  // The regions picture once it has been read; none before.
  const Glib::RefPtr<Gdk::Pixbuf>& regionsPicture() const { return regionsPicture_; }

 private:
  void build();
  void start();
  void showMap();
  void hideMap();
  void flipCycle();
  void rebuildCategories();

  DownloadScreenState state_;
  std::string assetsDir_;
  Gtk::Overlay root_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box bar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_;
  Gtk::Label title_;
  Gtk::Button info_;
  Gtk::Button start_;
  Gtk::Label notice_;
  Gtk::Overlay body_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Button cycle_;
  struct Category {
    std::shared_ptr<ChartCategory> category;
    std::unique_ptr<Gtk::Expander> expander;
    std::unique_ptr<Gtk::Label> title;
    std::unique_ptr<Gtk::ListBox> rows;
  };
  std::vector<Category> categories_;
  std::map<std::string, std::unique_ptr<DownloadRow>> rows_;
  std::vector<platform::ListenerHandle> progress_;
  Gtk::EventBox regions_;
  Gtk::Overlay regionsBox_;
  platform::ui::ZoomPanView regionsView_;
  Glib::RefPtr<Gdk::Pixbuf> regionsPicture_;
  Gtk::Button close_;
};

}  // namespace brenmoor
