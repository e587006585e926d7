/*
 * Shows a station's sounding chart scaled to fit, or an error text over a white ground when there
 * is no picture. The constructor builds the widgets and starts a detached load, which fetches the
 * file, decodes it on a worker and reports the outcome through settle. The painter reads the
 * picture that load leaves behind, so it draws plain white until then. The destructor ends the
 * alive token, which load checks after each wait.
 */
#include "brenmoor/weather/sounding_view.h"

#include <gdkmm/general.h>
#include <glibmm/markup.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "brenmoor/core/file_cache_manager.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/weather/sounding.h"
#include "platform/async/worker.h"
#include "platform/image/picture_decode.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {

// The picture of a cached file, read and decoded on a worker; null when it is none.
platform::Task<platform::image::PixbufPtr> _decode(std::string path) {
  // The job owns a copy of the path, so it depends on nothing in the view while it runs on the
  // worker.
  auto job = [path]() -> platform::image::PixbufPtr {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int side = SoundingView::kMaxPictureSide;
    return platform::image::decodePixbuf(bytes, {side, side});
  };
  auto decoding = platform::WorkerPool::shared().run(std::move(job));
  co_return co_await decoding;
}

}  // namespace

std::unique_ptr<SoundingView> SoundingView::getSoundingImage(const Coordinate& point, FileCacheManager* cache,
                                                             std::string serviceBase, const platform::Clock& clock) {
  const auto station = Sounding::locateNearestStation(point);
  // No station means no view, so callers must be ready for null.
  if (!station) return nullptr;
  return std::make_unique<SoundingView>(*station, cache, std::move(serviceBase), clock);
}

std::unique_ptr<SoundingView> SoundingView::getSoundingImage(const Coordinate& point, Storage& storage) {
  // A missing cache is passed on as null; the view is still made and shows its error text.
  FileCacheManager* cache = FileCacheManager::hasInstance() ? &FileCacheManager::instance() : nullptr;
  return getSoundingImage(point, cache, storage.settings.getServiceUrl(Service::Soundings));
}

SoundingView::SoundingView(std::string station, FileCacheManager* cache, std::string serviceBase,
                           const platform::Clock& clock)
    : station_(std::move(station)) {
  chart_.setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    // White goes down first, as the margins and the black error text both need it.
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    if (!picture_ || picture_->get_width() <= 0 || picture_->get_height() <= 0) return;
    // The smaller ratio keeps the whole chart visible: 800 by 600 in a 400 by 400 area gives 0.5,
    // drawn 400 by 300 and moved down 50. The shift comes before the scaling, so it counts in
    // widget units.
    const double s = std::min(w / picture_->get_width(), h / picture_->get_height());
    cr->translate((w - picture_->get_width() * s) / 2, (h - picture_->get_height() * s) / 2);
    cr->scale(s, s);
    Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
    cr->paint();
  });
  add(chart_);
  message_.set_markup("<span foreground=\"black\">" + Glib::Markup::escape_text(kErrorText) + "</span>");
  message_.set_halign(Gtk::ALIGN_CENTER);
  message_.set_valign(Gtk::ALIGN_CENTER);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_line_wrap(true);
  add_overlay(message_);
  set_overlay_pass_through(message_, true);
  show_all_children();
  // Hidden after show_all_children, which would reveal it again. The flag set next stops a later
  // show_all from doing the same, while settle can still call show.
  message_.hide();
  message_.set_no_show_all(true);
  // Started last because load uses the widgets and the station set up above. The clock is read
  // here, so load needs no reference to it.
  platform::detach(load(cache, std::move(serviceBase), clock.nowMs()), "loading the sounding chart");
}

SoundingView::~SoundingView() { alive_.end(); }

platform::Task<void> SoundingView::load(FileCacheManager* cache, std::string serviceBase, std::int64_t nowMs) {
  auto alive = alive_.watch();
  if (!cache) {
    platform::log::warning("sounding: no picture cache");
    settle(State::failed);
    co_return;
  }
  auto fetching = Sounding::fetchChart(*cache, std::move(serviceBase), station_, nowMs);
  const std::optional<std::string> file = co_await fetching;
  if (!alive) co_return;
  if (!file) {
    settle(State::failed);
    co_return;
  }
  auto decoding = _decode(*file);
  const platform::image::PixbufPtr picture = co_await decoding;
  if (!alive) co_return;
  if (!picture) {
    platform::log::warning("sounding: the chart of " + station_ + " is no picture that can be shown");
    settle(State::failed);
    co_return;
  }
  // Glib::wrap takes over a reference without adding one, so the extra g_object_ref supplies it
  // and `picture` keeps its own.
  picture_ = Glib::wrap(GDK_PIXBUF(g_object_ref(picture.get())));
  settle(State::shown);
}

void SoundingView::settle(State state) {
  // The state is set before the signal goes out, so that listeners find the final one.
  state_ = state;
  if (state == State::failed) message_.show();
  chart_.repaint();
  settled_.emit();
}

}  // namespace brenmoor
