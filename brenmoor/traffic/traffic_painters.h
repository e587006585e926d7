#pragma once
// The pieces of a traffic marker, drawn with Cairo and Pango: the alert shape, the aircraft symbol,
// the relative altitude with its trend arrow, and the label. Each piece is recorded once per content
// key into a picture sized to what it draws, then (except the alert shape) turned into a raster
// image on a later turn of the main loop, which later paints of the same key copy. The cache is
// shared by every marker, keyed by the exact content (the label by its text) and bounded.
//
// Each painter draws in its own coordinates; the symbol's centre is (15, 15). Main thread only.

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/traffic/traffic.h"

namespace brenmoor {

class AbstractCachedCustomPainter {
 public:
  // Pieces kept in the cache at most (pictures with their images).
  static constexpr std::size_t kCacheEntries = 512;

  enum class Drawn { picture, image };

  virtual ~AbstractCachedCustomPainter() = default;

  // Draws the piece; says whether it came from the raster image or the recorded picture.
  Drawn paint(cairo_t* cr) const;
  // True exactly when the previous painter showed other content.
  bool shouldRepaint(const AbstractCachedCustomPainter& previous) const { return previous.keyHash != keyHash; }
  // Draws the piece afresh.
  virtual void freshPaint(cairo_t* cr) const = 0;

  // Pieces in the cache.
  static std::size_t cachedPictures();

  // 23, then × 31 + each of the painter's number and its key values (64-bit, wrapping).
  const std::int64_t keyHash;
  // The recorded picture is drawn every time and never turned into an image.
  const bool pictureOnly;

 protected:
  AbstractCachedCustomPainter(int painterNumber, const std::vector<std::int64_t>& keyValues, std::string keyText,
                              bool pictureOnly);

 private:
  std::string cacheKey_;
};

enum class TrafficAircraftIconType { unmapped };

// The aircraft symbol: a chevron whose tip points down (+y), filled by level (cyan, orange, red;
// brown on the ground) and outlined in black; half transparent on the ground.
class TrafficPainter final : public AbstractCachedCustomPainter {
 public:
  static constexpr std::uint32_t kNoneColor = 0xFF00BCD4;
  static constexpr std::uint32_t kAdvisoryColor = 0xFFFF9800;
  static constexpr std::uint32_t kResolutionColor = 0xFFFF3535;
  static constexpr std::uint32_t kGroundColor = 0xFF836539;

  explicit TrafficPainter(const Traffic& traffic);
  void freshPaint(cairo_t* cr) const override;

 private:
  TrafficAircraftIconType kind_ = TrafficAircraftIconType::unmapped;
  TrafficAlertLevel level_;
  bool airborne_;
};

// Behind the symbol: an orange circle for an advisory, a red square for a resolution, both 50 × 50
// about the symbol's centre; nothing on the ground or without an alert.
class AlertBoxPainter final : public AbstractCachedCustomPainter {
 public:
  explicit AlertBoxPainter(const Traffic& traffic);
  void freshPaint(cairo_t* cr) const override;

 private:
  TrafficAlertLevel level_;
  bool airborne_;
};

// The target's height above the own ship in hundreds of feet ("+05", "00", "-03"; "—" when its
// altitude is unknown) and an arrow when it climbs or descends faster than 100 ft/min.
class TrafficVerticalStatusPainter final : public AbstractCachedCustomPainter {
 public:
  explicit TrafficVerticalStatusPainter(const Traffic& traffic);
  void freshPaint(cairo_t* cr) const override;

  std::string text() const;
  std::string arrow() const;

 private:
  std::optional<int> relativeAltitude_;  // hundreds of feet, positive above
  int trend_;                            // -1, 0, 1
  bool airborne_;
};

// The call sign, or the address in decimal digits when there is none.
class TrafficIdPainter final : public AbstractCachedCustomPainter {
 public:
  explicit TrafficIdPainter(const Traffic& traffic);
  void freshPaint(cairo_t* cr) const override;

  const std::string& label() const { return label_; }

 private:
  TrafficIdPainter(std::string label, bool airborne);

  std::string label_;
  bool airborne_;
};

}  // namespace brenmoor
