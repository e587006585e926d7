#pragma once
// LongPressScreen: everything known about one place. For an airport its frequencies, the airport
// diagram, METAR and TAF, NOTAMs (or words saying they could not be had); for any other place its
// type and the four nearest VORs; for every place the special-use airspace near it, the winds aloft
// and the nearest sounding chart. Buttons fly
// direct to the place, add it to the plan, open the airport's plates, or switch to one of the other
// places found near the same point ("Nearby").
//
// The screen always has its title bar with a back control (Escape works too), also while the place
// is read and when reading it failed. Every build (its creation and each tab change) starts a new
// read; what is shown stays until the newest read completes, and a read that a newer one overtook,
// or that completes after the screen closed, is dropped. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <any>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "brenmoor/destination/destination.h"
#include "brenmoor/info/longpress_future.h"
#include "brenmoor/weather/notam.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class Storage;

class LongPressScreen : public platform::ui::Screen {
 public:
  // Reads one place; none: LongPressFuture::getAll.
  using Loader = std::function<platform::Task<std::shared_ptr<LongPressFuture>>(std::shared_ptr<LongPressFuture>)>;
  static constexpr int kTitleLargest = 16;
  static constexpr int kTitleSmallest = 10;
  static constexpr double kDiagramZoom = 5;

  // `args` holds the DestinationList of the route; the first is shown.
  LongPressScreen(Storage& storage, const std::any& args, Loader loader = {});
  ~LongPressScreen() override;

  Gtk::Widget& widget() override { return root_; }

  const DestinationList& destinations() const { return destinations_; }
  int selectedTab() const { return selectedTab_; }
  // The loader whose content is shown; null while no read has completed.
  const std::shared_ptr<LongPressFuture>& shown() const { return shown_; }
  bool loadFailed() const { return failed_; }

  // --- what the tests drive ---
  Gtk::Button& backButton() { return back_; }
  const Gtk::Label& title() const { return title_; }
  int titleSize() const { return titleSize_; }
  // The buttons of the content shown: "→D", "+Plan", "Plates", the nearby identifiers and the tab
  // names; null when there is none of that label.
  Gtk::Button* actionButton(const std::string& label) const;
  Gtk::Button* nearbyButton(const std::string& locationID) const;
  Gtk::Button* tabButton(const std::string& name) const;
  // The label of the divider over the tab's content (" Main "), and the content itself.
  std::string tabLine() const;
  Gtk::Widget* tabContent() const { return tabContent_; }
  // Whether the NOTAM tab shows its answer (the text, or that none could be had) rather than its
  // progress indicator.
  bool notamShown() const { return notamShown_; }
  // The message shown while reading or when reading failed; "" with content.
  std::string statusText() const;

  // The screen's actions, as their buttons do.
  void selectTab(int index);
  void directTo();
  void addToPlan();
  void openPlates();
  void openNearby(const DestinationPtr& place);

 private:
  void build();
  void makeContent();
  void showStatus(const std::string& text, bool busy);
  void setBody(Gtk::Widget* body);
  void fitTitle(int width);
  void close();

  Gtk::Widget* makeMain(const Destination& place);
  Gtk::Widget* makeDiagram(const AirportDestination& airport);
  Gtk::Widget* makeWeather(const Destination& place);
  Gtk::Widget* makeNotam(const Destination& place);
  Gtk::Widget* makeAirspace();
  Gtk::Widget* makeWinds(const Destination& place);
  Gtk::Widget* makeSounding(const Destination& place);

  Storage& storage_;
  DestinationList destinations_;
  Loader loader_;
  int selectedTab_ = 0;
  std::shared_ptr<LongPressFuture> shown_;
  bool failed_ = false;
  platform::Liveness alive_;
  // The NOTAM request of the newest content build.
  std::optional<platform::Task<std::shared_ptr<const Notam>>> notam_;
  platform::Liveness notamAlive_;
  platform::Liveness::Watch notamLatest_;
  bool notamShown_ = false;

  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_;
  Gtk::Label title_;
  std::string titleText_;
  int titleSize_ = kTitleLargest;
  int titleWidth_ = -1;
  Gtk::Box holder_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Widget* body_ = nullptr;  // managed by holder_
  Gtk::Label* status_ = nullptr;
  Gtk::Widget* tabContent_ = nullptr;
  Gtk::Label* tabLine_ = nullptr;
  std::map<std::string, Gtk::Button*> actions_, nearby_, tabs_;
};

}  // namespace brenmoor
