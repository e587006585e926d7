#pragma once
// PixelCanvas: a premultiplied ARGB32 buffer laid exactly over the device pixels of a Cairo
// context's clip, for the map's heavy drawing done in plain loops instead of through Cairo.
//
// Cairo's anti-aliased stroking and its turned, filtered image paints cost tens of nanoseconds a
// pixel in software; the map draws hundreds of them every frame. A layer draws into the canvas in
// pixel space and then composites it over the context, as pixel-aligned copies that Cairo does at
// memory speed and that honour the context's clip, group and device scale (or, on an image whose
// clip is the canvas's rectangle, straight into the image's pixels).
//
// What is drawn between begin() and finish() is noted, and made into pixels at finish(), in bands
// of 64 rows, each composited as soon as it is done: every shape drawn is visited once
// a band it touches, so the band's pixels stay in the processor's cache from the tiles to the last
// marker instead of being fetched from memory again for each layer. Each pixel comes out as if the
// shapes were drawn one after another over the whole canvas.
//
// The canvas works only where the user-to-device transform is an unturned, uniform scale (plus any
// translation); elsewhere begin() says no and the caller draws through Cairo. Main thread only;
// one canvas may be reused frame after frame (it keeps its memory). A picture drawn is held (its
// reference taken) until finish() or the next begin(), and must not change in between.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/map/geo.h"
#include "platform/map/resample.h"

namespace platform::map {

class PixelCanvas {
 public:
  PixelCanvas() = default;
  ~PixelCanvas();
  PixelCanvas(const PixelCanvas&) = delete;
  PixelCanvas& operator=(const PixelCanvas&) = delete;

  // Lays the canvas over the context's clip, cleared to transparent. False when the context's
  // transform is turned or unevenly scaled, its clip is empty or absurdly large.
  bool begin(cairo_t* cr);
  // Composites what was drawn since begin() over the context (operator OVER) and forgets it.
  void finish(cairo_t* cr);
  // Pictures that meet without overlapping (a layer of tiles) drawn between beginGroup() and
  // endGroup() are laid over together at `opacity`, as a group painted through Cairo at that alpha:
  // a pixel that rounding gives to two of them where they meet shows one of the two, once.
  void beginGroup(double opacity);
  void endGroup();

  // The rows made into pixels together at finish() (rounded down to a multiple of 4, at least 4).
  // The pixels do not depend on it: it trades the cache for the visits to each shape.
  void setBandHeight(int rows);

  // Between a successful begin() and finish().
  bool active() const { return active_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Device pixels per user unit.
  double scale() const { return scale_; }
  // Device pixels per device unit of the target (its HiDPI factor).
  double deviceScale() const { return deviceScale_; }
  // A user-space point in canvas pixels (pixel (i, j) covers [i, i+1] × [j, j+1]).
  Point toPixel(Point user) const { return {user.x * scale_ + offsetX_, user.y * scale_ + offsetY_}; }

  // Draws one polyline in pixel space as the union of round-capped segments (round joins and
  // caps): its border colour out to `outerRadius` from the axis, then its line colour out to
  // `innerRadius`, both anti-aliased by the distance of each pixel centre from the axis. A line of
  // one point is a dot. Radii ≤ 0 or a transparent colour leave that part out.
  void strokeLine(const std::vector<Point>& pixels, double outerRadius, std::uint32_t outerArgb,
                  double innerRadius, std::uint32_t innerArgb);

  // Fills the polygon (closed by itself; non-zero winding, as Cairo's default), each pixel by the
  // share of its area that the polygon covers, OVER what is there. Fewer than three points, or a
  // transparent colour, draw nothing.
  void fillPolygon(const std::vector<Point>& pixels, std::uint32_t argb);

  // Draws the pixels whose centres `pixelToImage` maps into the rectangle [x0, x1) × [y0, y1) of
  // the image, sampled bilinearly (edges held, as Cairo's padded extend), OVER what is there.
  // Pictures that meet along a rectangle edge share no pixel and leave no gap. A whole-pixel shift
  // copies the pixels as they are. False, with nothing drawn, for an image format other than ARGB32
  // or RGB24, a singular transform or a canvas not begun.
  bool drawImage(cairo_surface_t* image, const cairo_matrix_t& pixelToImage, double x0, double y0, double x1,
                 double y1);
  // The same picture laid OVER what is there at `opacity` (0..1): each pixel's sample scaled by it,
  // as Cairo paints a picture with an alpha. Opacity 1 is the call above; 0 draws nothing.
  bool drawImage(cairo_surface_t* image, const cairo_matrix_t& pixelToImage, double x0, double y0, double x1,
                 double y1, double opacity);

 private:
  // Drawing marks the cells it may touch; finish() composites and clears only those, so a canvas
  // with a few lines or markers on it costs in proportion to what was drawn, not to the screen.
  static constexpr int kCellWidth = 32, kCellHeight = 4;
  static constexpr int kDefaultBandRows = 64;
  void markDirty(int x0, int y0, int x1, int y1);
  void clearDirty();

  // One shape drawn, to be made into pixels at finish(); rows [y0, y1) are all it may touch.
  struct Shape {
    enum class Kind : std::uint8_t { Line, Polygon, Picture } kind;
    int y0 = 0, y1 = 0;
    std::size_t first = 0, count = 0;  // its points in points_ (lines, polygons)
    double outerRadius = 0, innerRadius = 0;
    std::uint32_t outerArgb = 0, innerArgb = 0;  // a polygon's fill is outerArgb
    cairo_surface_t* image = nullptr;            // a picture, referenced
    cairo_matrix_t toImage{};
    double rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0, opacity = 1;
    int x0 = 0, x1 = 0;  // the columns it may touch (lines, polygons, pictures)
    int group = 0;       // a picture's group, from 1 (0: none)
    // A picture's texels as read when it was drawn (the picture is held and must not change).
    const std::uint32_t* texels = nullptr;
    int texelStride = 0, width = 0, height = 0;
    std::uint32_t alphaFill = 0;  // RGB24: every texel's alpha taken as 0xFF
  };
  void dropShapes();
  // Makes rows [r0, r1) of one shape into pixels.
  void rasterLine(const Shape& line, int r0, int r1);
  void rasterPolygon(const Shape& polygon, int r0, int r1);
  void rasterPicture(const Shape& picture, int r0, int r1);
  void rasterFadedPicture(const Shape& picture, int r0, int r1);
  // Draws the consecutive pictures of the group that begins at shapes_[first] and returns the
  // index past its last.
  std::size_t rasterGroup(std::size_t first, int r0, int r1);
  // Lays what the scratch `f` holds over this canvas at `opacity`, or (`replace`) puts its
  // non-clear pixels in place of this canvas's, and leaves `f` clear.
  void takeFaded(PixelCanvas& f, double opacity, bool replace);
  // Composites and clears what rows [r0, r1) hold (r0 a multiple of kCellHeight): over the
  // context, or with none straight into the target's pixels.
  void compositeRows(cairo_t* cr, int r0, int r1);
  // Lays this canvas, cleared, exactly over `other` (its size and mapping), without a context: a
  // scratch for pictures drawn at an opacity.
  void layOver(const PixelCanvas& other);

  cairo_surface_t* surface_ = nullptr;
  // The image the canvas lies on when its pixels are written straight into it (else null), and
  // the target pixel under canvas pixel (0, 0).
  cairo_surface_t* target_ = nullptr;
  std::uint32_t* targetPixels_ = nullptr;
  std::size_t targetStride_ = 0;
  // Premultiplied ARGB32, row stride width_: the rows of the band in hand, from bandTop_.
  std::vector<std::uint32_t> pixels_;
  int bufferRows_ = 0, bandTop_ = 0;
  std::uint32_t* rowAt(int y) { return pixels_.data() + std::size_t(y - bandTop_) * width_; }
  std::vector<ResampleRow> runs_;      // the rows of the turned picture in hand
  std::vector<float> area_;            // the polygon in hand: per pixel of its box, the change of
                                       // coverage from the pixel before (summed along each row);
                                       // clear between polygons
  std::vector<float> distance_;        // squared distances over the box of the line in hand; +inf
                                       // outside the line, and everywhere between lines
  int width_ = 0, height_ = 0;
  double scale_ = 1, offsetX_ = 0, offsetY_ = 0;
  // The canvas's origin in the target's device space.
  double originX_ = 0, originY_ = 0, deviceScale_ = 1;
  std::vector<std::uint8_t> dirty_;  // one flag a cell, row by row, cellColumns_ a row
  int cellColumns_ = 0, cellRows_ = 0;
  bool anyDirty_ = false;
  // The box of the pixels marked since the canvas was last cleared (empty when x0 ≥ x1).
  int boxX0_ = 0, boxY0_ = 0, boxX1_ = 0, boxY1_ = 0;
  bool active_ = false;
  // Where a picture at an opacity is drawn first; for a group, where its pictures are gathered,
  // each drawn first in this scratch's own scratch.
  std::unique_ptr<PixelCanvas> faded_;
  std::vector<Shape> shapes_;           // drawn since begin(), in order
  std::vector<Point> points_;           // the lines' and polygons' points, in canvas pixels
  struct Span {
    int y, x0, x1;
  };
  std::vector<Span> spans_;     // the rows of the line in hand
  std::vector<Span> openSpan_;  // each row's span still growing, by row from the top of the band
  int bandRows_ = kDefaultBandRows;
  std::vector<double> groups_;  // the opacity of each group, by number less one
  int group_ = 0;               // the group open now (0: none)
  std::vector<std::uint64_t> columns_;  // a picture row pair mixed down, column by column
};

// The canvas that the consecutive opaque layers of one map frame share (see paintMap), so that
// what they draw reaches the context in one composite: while it is open on `cr` (and active), the
// layers painted on `cr` draw in it; null when there is none. Main thread only.
PixelCanvas* sharedCanvas(cairo_t* cr);
// Opens `canvas` (begun on `cr`) as the shared canvas of `cr`; null closes it.
void shareCanvas(cairo_t* cr, PixelCanvas* canvas);

// The canvas a layer draws in: the frame's shared one when it is open on the context, else the
// layer's own, begun here and finished (composited) when the scope ends.
class LayerCanvas {
 public:
  LayerCanvas(cairo_t* cr, PixelCanvas& own);
  ~LayerCanvas();
  LayerCanvas(const LayerCanvas&) = delete;
  LayerCanvas& operator=(const LayerCanvas&) = delete;

  PixelCanvas& get() { return canvas_; }
  bool active() const { return canvas_.active(); }

 private:
  cairo_t* cr_;
  PixelCanvas& canvas_;
  bool own_;
};

}  // namespace platform::map
