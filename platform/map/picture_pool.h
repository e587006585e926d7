#pragma once
// Pictures that come out the same, pixel for pixel, kept once. A map of many markers of a few kinds
// (airports, stations, waypoints) then reads a few pictures a frame, which stay in the processor's
// cache, instead of one picture a marker fetched afresh from memory.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::map {

class PicturePool {
 public:
  // Takes `made` (an image surface, flushed, not to be drawn on again) and returns a live picture
  // of the same size, format, device scale and pixels: one made before, or `made` itself. Other
  // surfaces are returned as they are.
  std::shared_ptr<cairo_surface_t> share(cairo_surface_t* made);

  // The pool the map's layers share.
  static PicturePool& shared();

 private:
  std::mutex mutex_;
  std::unordered_multimap<std::uint64_t, std::weak_ptr<cairo_surface_t>> pictures_;  // by content
  std::size_t added_ = 0;
};

}  // namespace platform::map
