/*
 * Draws a traffic marker from four pieces and caches each by its content. Traffic::getIcon builds
 * one painter per piece, works out the box around them and returns a closure that paints them in
 * order. Each painter passes its values to the base class, whose paint looks in the shared cache,
 * records freshPaint into a picture on a miss and, unless pictureOnly is set, posts convert to
 * make a raster image for later paints. What freshPaint reads must therefore be in the key, or a
 * marker could show another target's picture.
 */
#include "brenmoor/traffic/traffic_painters.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "platform/async/task.h"
#include "platform/map/lru_cache.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace brenmoor {

namespace {

constexpr int kTrafficPainterNumber = 1;
constexpr int kAlertBoxPainterNumber = 2;
constexpr int kVerticalStatusPainterNumber = 3;
constexpr int kIdPainterNumber = 4;

constexpr std::uint32_t kBoundingBoxColor = 0x33000000;
constexpr std::uint32_t kOutlineColor = 0xFF000000;
constexpr double kOutlineWidth = 2;
constexpr double kShadowOffset = 2;
constexpr double kStatusCharWidth = 10;
constexpr double kLabelCharWidth = 11;
constexpr double kTextLeft = 24;
constexpr double kLabelTop = 24;
constexpr double kLabelBottom = 56;
constexpr double kStatusBottom = 24;
constexpr double kArrowTop = -8;
constexpr double kMutedIconSize = 20;

std::int64_t levelNumber(TrafficAlertLevel level) {
  switch (level) {
    case TrafficAlertLevel::advisory:
      return 1;
    case TrafficAlertLevel::resolution:
      return 2;
    case TrafficAlertLevel::none:
      break;
  }
  return 0;
}

// The alpha argument replaces the colour's own top byte, so an opaque colour can be drawn at 0.5;
// the form without it reads that byte, 0x33 giving 51/255 = 0.2.
void setArgb(cairo_t* cr, std::uint32_t argb, double alpha) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, alpha);
}

void setArgb(cairo_t* cr, std::uint32_t argb) { setArgb(cr, argb, ((argb >> 24) & 0xFF) / 255.0); }

// The default symbol, tip down.
void aircraftPath(cairo_t* cr) {
  cairo_move_to(cr, 5, 5);
  cairo_line_to(cr, 15, 26);
  cairo_line_to(cr, 16, 26);
  cairo_line_to(cr, 26, 5);
  cairo_line_to(cr, 16, 13);
  cairo_line_to(cr, 15, 13);
  cairo_close_path(cr);
}

// White text with a black shadow, its top-left corner at (x, y).
void drawText(cairo_t* cr, const std::string& text, double pixels, PangoWeight weight, double x, double y) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_weight(font, weight);
  pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  cairo_move_to(cr, x + kShadowOffset, y + kShadowOffset);
  setArgb(cr, 0xFF000000);
  pango_cairo_show_layout(cr, layout);
  cairo_move_to(cr, x, y);
  setArgb(cr, 0xFFFFFFFF);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// Widths are estimated per character, not per byte: the dash for an unknown altitude is three
// bytes in UTF-8 but counts as 1.
double codePoints(const std::string& s) { return static_cast<double>(platform::text::codePointCount(s)); }

// A speaker with a cross beside it, in black, in the top-left 20 × 20.
void paintMutedSpeaker(cairo_t* cr) {
  const double u = kMutedIconSize / 20;
  setArgb(cr, 0xFF000000);
  cairo_rectangle(cr, 2 * u, 7 * u, 4 * u, 6 * u);
  cairo_fill(cr);
  cairo_move_to(cr, 6 * u, 7 * u);
  cairo_line_to(cr, 11 * u, 3 * u);
  cairo_line_to(cr, 11 * u, 17 * u);
  cairo_line_to(cr, 6 * u, 13 * u);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2 * u);
  cairo_move_to(cr, 13 * u, 7 * u);
  cairo_line_to(cr, 19 * u, 13 * u);
  cairo_move_to(cr, 13 * u, 13 * u);
  cairo_line_to(cr, 19 * u, 7 * u);
  cairo_stroke(cr);
}

using Surface = std::shared_ptr<cairo_surface_t>;

// Takes over the reference that the cairo call returned; the last Surface to go releases it.
Surface adopt(cairo_surface_t* s) { return Surface(s, cairo_surface_destroy); }

struct CachedPiece {
  Surface picture;
  double x = 0, y = 0, width = 0, height = 0;  // what the picture drew on
  Surface image;
  int imageScale = 0;
  bool converting = false;
};

platform::map::LruCache<std::string, CachedPiece>& pieces() {
  static platform::map::LruCache<std::string, CachedPiece> cache(AbstractCachedCustomPainter::kCacheEntries);
  return cache;
}

// Device pixels per unit of the context, as a whole number from 1 to 4.
int deviceScale(cairo_t* cr) {
  // Measures a unit vector's length in device space, so a rotated context gives the same scale as
  // an upright one. The small deduction keeps rounding noise from lifting 2.0000001 to 3; 1.5
  // becomes 2 and 5 is held at 4.
  double dx = 1, dy = 0;
  cairo_user_to_device_distance(cr, &dx, &dy);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  return std::clamp(static_cast<int>(std::ceil(std::hypot(dx, dy) * sx - 1e-6)), 1, 4);
}

void convert(const std::string& key, int scale) {
  CachedPiece* piece = pieces().get(key);
  if (!piece) return;  // evicted meanwhile
  // Cleared so that a paint at another scale can ask for a new image later.
  piece->converting = false;
  const int w = static_cast<int>(std::ceil(piece->width * scale));
  const int h = static_cast<int>(std::ceil(piece->height * scale));
  Surface image = adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  // With the device scale set, the picture is drawn in its own units: 10.3 wide at scale 2 needs
  // 21 pixels. The shift by -x, -y below puts the start of the ink at the image's corner.
  cairo_surface_set_device_scale(image.get(), scale, scale);
  cairo_t* cr = cairo_create(image.get());
  cairo_set_source_surface(cr, piece->picture.get(), -piece->x, -piece->y);
  cairo_paint(cr);
  cairo_destroy(cr);
  piece->image = std::move(image);
  piece->imageScale = scale;
}

}  // namespace

// --- the caching base ---

AbstractCachedCustomPainter::AbstractCachedCustomPainter(int painterNumber, const std::vector<std::int64_t>& keyValues,
                                                         std::string keyText, bool pictureOnly)
    : keyHash([&] {
        // Unsigned, so that overflow wraps as defined. Painter 2 with the values 1 and 1 gives
        // 715, 22166, then 687147.
        std::uint64_t key = 23;
        key = key * 31 + static_cast<std::uint64_t>(painterNumber);
        for (std::int64_t v : keyValues) key = key * 31 + static_cast<std::uint64_t>(v);
        return static_cast<std::int64_t>(key);
      }()),
      pictureOnly(pictureOnly) {
  cacheKey_ = platform::text::intToText(painterNumber);
  for (std::int64_t v : keyValues) cacheKey_ += "," + platform::text::intToText(v);
  // The cache uses this text and not the hash, so two contents with equal hashes do not share a
  // picture.
  cacheKey_ += "|" + keyText;
}

AbstractCachedCustomPainter::Drawn AbstractCachedCustomPainter::paint(cairo_t* cr) const {
  const int scale = deviceScale(cr);
  CachedPiece* piece = pieces().get(cacheKey_);
  // An image made for another scale is passed over; the picture is drawn until a new image
  // replaces it.
  if (piece && !pictureOnly && piece->image && piece->imageScale == scale) {
    cairo_save(cr);
    cairo_set_source_surface(cr, piece->image.get(), piece->x, piece->y);
    cairo_rectangle(cr, piece->x, piece->y, piece->width, piece->height);
    cairo_fill(cr);
    cairo_restore(cr);
    return Drawn::image;
  }
  if (!piece) {
    CachedPiece fresh;
    // Without extents the recording is unbounded, so pieces may draw at negative coordinates; the
    // ink extents then give the real box.
    fresh.picture = adopt(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    cairo_t* recorder = cairo_create(fresh.picture.get());
    freshPaint(recorder);
    cairo_destroy(recorder);
    cairo_recording_surface_ink_extents(fresh.picture.get(), &fresh.x, &fresh.y, &fresh.width, &fresh.height);
    pieces().put(cacheKey_, std::move(fresh));
    piece = pieces().get(cacheKey_);
  }
  // A piece that drew nothing is cached as empty, so its freshPaint is not repeated while the
  // entry lasts and no zero-sized image is requested.
  if (piece->width <= 0 || piece->height <= 0) return Drawn::picture;  // nothing to draw
  if (!pictureOnly && !piece->converting) {
    // The image is made on a later turn of the loop; until then the picture is drawn.
    piece->converting = true;
    // The task takes copies and no pointer to the painter or the entry, as either may be gone by
    // the time it runs.
    platform::postToMain([key = cacheKey_, scale] { convert(key, scale); });
  }
  cairo_save(cr);
  cairo_set_source_surface(cr, piece->picture.get(), 0, 0);
  cairo_rectangle(cr, piece->x, piece->y, piece->width, piece->height);
  cairo_fill(cr);
  cairo_restore(cr);
  return Drawn::picture;
}

std::size_t AbstractCachedCustomPainter::cachedPictures() { return pieces().size(); }


// --- the painters ---

TrafficPainter::TrafficPainter(const Traffic& t)
    : AbstractCachedCustomPainter(kTrafficPainterNumber,
                                  {0, t.report->airborne ? 1 : 0, 0, 0, 0, levelNumber(t.alertLevel)}, "", false),
      level_(t.alertLevel),
      airborne_(t.report->airborne) {}

// Records the symbol unturned; getIcon rotates the context, so one cached picture serves every
// track. On the ground the level changes the key but not the colour.
void TrafficPainter::freshPaint(cairo_t* cr) const {
  const double opacity = airborne_ ? 1.0 : 0.5;
  std::uint32_t fill = kGroundColor;
  if (airborne_) {
    fill = level_ == TrafficAlertLevel::advisory     ? kAdvisoryColor
           : level_ == TrafficAlertLevel::resolution ? kResolutionColor
                                                     : kNoneColor;
  }
  (void)kind_;  // every target is drawn with the default symbol
  aircraftPath(cr);
  setArgb(cr, fill, opacity);
  cairo_fill_preserve(cr);
  setArgb(cr, kOutlineColor, opacity);
  cairo_set_line_width(cr, kOutlineWidth);
  cairo_stroke(cr);
}

AlertBoxPainter::AlertBoxPainter(const Traffic& t)
    : AbstractCachedCustomPainter(kAlertBoxPainterNumber, {levelNumber(t.alertLevel), t.report->airborne ? 1 : 0}, "",
                                  true),
      level_(t.alertLevel),
      airborne_(t.report->airborne) {}

void AlertBoxPainter::freshPaint(cairo_t* cr) const {
  if (!airborne_ || level_ == TrafficAlertLevel::none) return;
  if (level_ == TrafficAlertLevel::advisory) {
    // Starts the circle without a line from an earlier point; radius 25 about (15, 15) spans -10
    // to 40, like the square below.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 15, 15, 25, 0, 2 * std::numbers::pi);
    setArgb(cr, TrafficPainter::kAdvisoryColor);
  } else {
    cairo_rectangle(cr, -10, -10, 50, 50);
    setArgb(cr, TrafficPainter::kResolutionColor);
  }
  cairo_fill_preserve(cr);
  setArgb(cr, kOutlineColor);
  cairo_set_line_width(cr, kOutlineWidth);
  cairo_stroke(cr);
}

namespace {

// The sign is turned round: a difference of -480 ft gives 5, shown as +05, and 40 ft gives 0.
std::optional<int> relativeAltitudeOf(const Traffic& t) {
  if (!t.altitudeDifference) return std::nullopt;
  return -static_cast<int>(std::round(*t.altitudeDifference / 100));
}

std::string labelOf(const Traffic& t) {
  return t.report->callSign.empty() ? platform::text::intToText(t.report->address) : t.report->callSign;
}

int trendOf(const Traffic& t) {
  if (!t.report->verticalSpeed) return 0;
  if (*t.report->verticalSpeed > 100) return 1;
  if (*t.report->verticalSpeed < -100) return -1;
  return 0;
}

}  // namespace

// The last key value tells an unknown altitude from a relative altitude of 0, as both put 0 in the
// first value.
TrafficVerticalStatusPainter::TrafficVerticalStatusPainter(const Traffic& t)
    : AbstractCachedCustomPainter(kVerticalStatusPainterNumber,
                                  {relativeAltitudeOf(t).value_or(0), trendOf(t), t.report->airborne ? 1 : 0,
                                   relativeAltitudeOf(t) ? 1 : 0},
                                  "", false),
      relativeAltitude_(relativeAltitudeOf(t)),
      trend_(trendOf(t)),
      airborne_(t.report->airborne) {}

std::string TrafficVerticalStatusPainter::text() const {
  if (!relativeAltitude_) return "\u2014";
  const int v = *relativeAltitude_;
  const std::string digits = platform::text::intToText(std::abs(v));
  // Pads to two digits and leaves zero unsigned: 5 gives +05, -12 gives -12, 0 gives 00.
  return std::string(v >= 1 ? "+" : (v < 0 ? "-" : "")) + (digits.size() < 2 ? "0" + digits : digits);
}

std::string TrafficVerticalStatusPainter::arrow() const { return trend_ > 0 ? "\u2191" : (trend_ < 0 ? "\u2193" : ""); }

void TrafficVerticalStatusPainter::freshPaint(cairo_t* cr) const {
  if (!airborne_) return;
  const std::string t = text(), a = arrow();
  const double tl = codePoints(t), al = codePoints(a);
  setArgb(cr, kBoundingBoxColor);
  // One character width is added as margin: +05 with an arrow is 4 × 10 + 10 = 50 wide, and the
  // arrow starts at 3 × 10 + 24 = 54.
  cairo_rectangle(cr, kTextLeft, 0, (tl + al) * kStatusCharWidth + kStatusCharWidth, kStatusBottom);
  cairo_fill(cr);
  drawText(cr, t, 16, PANGO_WEIGHT_SEMIBOLD, kTextLeft, 0);
  if (!a.empty()) drawText(cr, a, 24, PANGO_WEIGHT_HEAVY, tl * kStatusCharWidth + kTextLeft, kArrowTop);
}

TrafficIdPainter::TrafficIdPainter(const Traffic& t) : TrafficIdPainter(labelOf(t), t.report->airborne) {}

// The base is initialised before label_, so the label is hashed and copied into the key text
// before it is moved from. The text keeps labels with equal hashes apart.
TrafficIdPainter::TrafficIdPainter(std::string label, bool airborne)
    : AbstractCachedCustomPainter(kIdPainterNumber,
                                  {static_cast<std::int64_t>(std::hash<std::string>{}(label)), airborne ? 1 : 0}, label,
                                  false),
      label_(std::move(label)),
      airborne_(airborne) {}

void TrafficIdPainter::freshPaint(cairo_t* cr) const {
  if (!airborne_) return;
  const double n = codePoints(label_);
  setArgb(cr, kBoundingBoxColor);
  cairo_rectangle(cr, kTextLeft, kLabelTop, n * kLabelCharWidth + kLabelCharWidth, kLabelBottom - kLabelTop);
  cairo_fill(cr);
  drawText(cr, label_, 16, PANGO_WEIGHT_SEMIBOLD, kTextLeft, kLabelTop);
}

// --- the marker ---

TrafficIcon Traffic::getIcon(bool northUp, bool alertsEnabled, double ownHeading) const {
  auto alert = std::make_shared<AlertBoxPainter>(*this);
  auto symbol = std::make_shared<TrafficPainter>(*this);
  auto status = std::make_shared<TrafficVerticalStatusPainter>(*this);
  auto id = std::make_shared<TrafficIdPainter>(*this);
  // The 180 is there because the symbol's tip points down. Track 90 on a north-up map turns it
  // 270° clockwise, tip to the right; track-up with heading 90 gives 180°, tip up.
  const double turn = (report->track + 180 - (northUp ? 0 : ownHeading)) * std::numbers::pi / 180;

  // The box holds every piece: the alert shape with its outline, the arrow above the altitude, the
  // label below, and their shadows.
  const double left = -12, top = -12;
  const double statusRight =
      (codePoints(status->text()) + codePoints(status->arrow())) * kStatusCharWidth + kTextLeft + kStatusCharWidth;
  const double labelRight = codePoints(id->label()) * kLabelCharWidth + kTextLeft + kLabelCharWidth;
  // A six-character label beside a shorter status reaches 6 × 11 + 24 + 11 = 101 and its shadow
  // 103, so the box is 115 wide. The least value, 42, leaves room for the alert shape, whose
  // outline ends at 41.
  const double right = std::max({42.0, statusRight + kShadowOffset, labelRight + kShadowOffset});
  const double bottom = kLabelBottom + kShadowOffset;

  TrafficIcon icon;
  icon.width = right - left;
  icon.height = bottom - top;
  icon.anchorX = 15 - left;
  icon.anchorY = 15 - top;
  // The painters are held by shared pointers, so the closure can outlive the Traffic it came from.
  // The alert goes first to lie behind the symbol, the texts last to lie on top; the inner save
  // and restore confine the rotation to the symbol.
  icon.paint = [alert, symbol, status, id, turn, alertsEnabled, left, top](cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, -left, -top);
    alert->paint(cr);
    cairo_save(cr);
    cairo_translate(cr, 15, 15);
    cairo_rotate(cr, turn);
    cairo_translate(cr, -15, -15);
    symbol->paint(cr);
    cairo_restore(cr);
    if (!alertsEnabled) paintMutedSpeaker(cr);
    status->paint(cr);
    id->paint(cr);
    cairo_restore(cr);
  };
  return icon;
}

}  // namespace brenmoor
