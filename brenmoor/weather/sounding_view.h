#pragma once
// SoundingView: the sounding chart of the upper-air station nearest a point, on white in a view the
// user can zoom and move, or the words "Error downloading the Sounding Analysis for this area." when
// the picture cannot be had. The picture is fetched once, when the view is made.

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <string>

#include "brenmoor/geo/coordinate.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/time/clock.h"
#include "platform/ui/zoom_pan_view.h"

namespace brenmoor {

class FileCacheManager;
class Storage;

class SoundingView : public Gtk::Overlay {
 public:
  static constexpr const char* kErrorText = "Error downloading the Sounding Analysis for this area.";
  // Largest side of a chart picture that is decoded.
  static constexpr int kMaxPictureSide = 4096;

  enum class State { loading, shown, failed };

  // The view for the point, its chart fetched from the sounding service at `serviceBase`
  // ("https://host") through `cache` (none: the error text); null when no station was found.
  static std::unique_ptr<SoundingView> getSoundingImage(const Coordinate& point, FileCacheManager* cache,
                                                        std::string serviceBase,
                                                        const platform::Clock& clock = platform::RealClock::instance());
  // The same with the service host of the settings and the program's file cache.
  static std::unique_ptr<SoundingView> getSoundingImage(const Coordinate& point, Storage& storage);

  SoundingView(std::string station, FileCacheManager* cache, std::string serviceBase, const platform::Clock& clock);
  ~SoundingView() override;

  const std::string& station() const { return station_; }
  State state() const { return state_; }
  bool hasPicture() const { return static_cast<bool>(picture_); }
  const Glib::RefPtr<Gdk::Pixbuf>& picture() const { return picture_; }
  const Gtk::Label& message() const { return message_; }
  platform::ui::ZoomPanView& chart() { return chart_; }
  // Emitted once the picture is shown or the error text is.
  sigc::signal<void()>& signalSettled() { return settled_; }

 private:
  platform::Task<void> load(FileCacheManager* cache, std::string serviceBase, std::int64_t nowMs);
  void settle(State state);

  std::string station_;
  State state_ = State::loading;
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  platform::ui::ZoomPanView chart_;
  Gtk::Label message_;
  sigc::signal<void()> settled_;
  platform::Liveness alive_;
};

}  // namespace brenmoor
