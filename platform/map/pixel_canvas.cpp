#include "platform/map/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/map/clip.h"
#include "platform/map/line_rows.h"
#include "platform/map/pixel_ops.h"
#include "platform/map/pixel_rows.h"
#include "platform/map/resample.h"
#include "platform/map/resample_scaled.h"

namespace platform::map {

using namespace pixels;

namespace {

constexpr int kMaxSide = 16384;
constexpr float kFar = std::numeric_limits<float>::infinity();

struct Shared {
  cairo_t* cr = nullptr;
  PixelCanvas* canvas = nullptr;
};
Shared& shared() {
  static Shared s;  // main thread only
  return s;
}

}  // namespace

PixelCanvas* sharedCanvas(cairo_t* cr) {
  const Shared& s = shared();
  return cr && s.cr == cr && s.canvas && s.canvas->active() ? s.canvas : nullptr;
}

void shareCanvas(cairo_t* cr, PixelCanvas* canvas) { shared() = canvas ? Shared{cr, canvas} : Shared{}; }

LayerCanvas::LayerCanvas(cairo_t* cr, PixelCanvas& own)
    : cr_(cr), canvas_(sharedCanvas(cr) ? *sharedCanvas(cr) : own), own_(&canvas_ == &own) {
  if (own_) canvas_.begin(cr);
}

LayerCanvas::~LayerCanvas() {
  if (own_) canvas_.finish(cr_);
}

PixelCanvas::~PixelCanvas() {
  dropShapes();
  if (surface_) cairo_surface_destroy(surface_);
}

void PixelCanvas::setBandHeight(int rows) { bandRows_ = std::max(kCellHeight, rows / kCellHeight * kCellHeight); }

void PixelCanvas::dropShapes() {
  for (const Shape& shape : shapes_) {
    if (shape.image) cairo_surface_destroy(shape.image);
  }
  shapes_.clear();
  points_.clear();
  groups_.clear();
  group_ = 0;
}

bool PixelCanvas::begin(cairo_t* cr) {
  active_ = false;
  dropShapes();  // anything drawn but never finished
  cairo_surface_t* target = cairo_get_group_target(cr);
  double dsx = 1, dsy = 1, dox = 0, doy = 0;
  cairo_surface_get_device_scale(target, &dsx, &dsy);
  cairo_surface_get_device_offset(target, &dox, &doy);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Only an unturned, uniform scale keeps round pens round and pixels square.
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || std::abs(m.xx - m.yy) > 1e-9 * m.xx) return false;
  if (!(dsx > 0) || dsx != dsy) return false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  if (!(x2 > x1) || !(y2 > y1)) return false;
  // Target ("backend") pixels: device × device scale + device offset.
  auto backendX = [&](double ux) { return dsx * (m.xx * ux + m.x0) + dox; };
  auto backendY = [&](double uy) { return dsy * (m.yy * uy + m.y0) + doy; };
  const double bx0 = std::floor(backendX(x1)), by0 = std::floor(backendY(y1));
  const double bx1 = std::ceil(backendX(x2)), by1 = std::ceil(backendY(y2));
  if (!std::isfinite(bx0) || !std::isfinite(by0) || !std::isfinite(bx1) || !std::isfinite(by1)) return false;
  if (bx1 - bx0 < 1 || by1 - by0 < 1 || bx1 - bx0 > kMaxSide || by1 - by0 > kMaxSide) return false;
  const int w = int(bx1 - bx0), h = int(by1 - by0);
  clearDirty();
  const int rows = std::min(h, bandRows_);  // the band's pixels are all the canvas holds
  if (w != width_ || h != height_ || rows != bufferRows_ || !surface_) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    width_ = w;
    height_ = h;
    bufferRows_ = rows;
    pixels_.assign(std::size_t(w) * rows, 0);
    distance_.clear();
    cellColumns_ = (w + kCellWidth - 1) / kCellWidth;
    cellRows_ = (h + kCellHeight - 1) / kCellHeight;
    dirty_.assign(std::size_t(cellColumns_) * cellRows_, 0);
    anyDirty_ = false;
    boxX0_ = boxX1_ = 0;
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                   CAIRO_FORMAT_ARGB32, w, rows, w * 4);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
      width_ = height_ = bufferRows_ = 0;
      return false;
    }
  }
  // An image target whose clip is just the canvas's rectangle takes the pixels straight from the
  // band as each is done, composited and cleared in one pass instead of through Cairo.
  target_ = nullptr;
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
      cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32 && bx0 >= 0 && by0 >= 0 &&
      bx1 <= cairo_image_surface_get_width(target) && by1 <= cairo_image_surface_get_height(target)) {
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    const cairo_rectangle_t* r = clip->rectangles;
    const bool box = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1 && backendX(r->x) == bx0 &&
                     backendY(r->y) == by0 && backendX(r->x + r->width) == bx1 && backendY(r->y + r->height) == by1;
    cairo_rectangle_list_destroy(clip);
    cairo_surface_flush(target);
    if (unsigned char* data = cairo_image_surface_get_data(target); box && data) {
      targetStride_ = cairo_image_surface_get_stride(target) / 4;
      targetPixels_ = reinterpret_cast<std::uint32_t*>(data) + std::size_t(by0) * targetStride_ + std::size_t(bx0);
      target_ = target;
    }
  }
  scale_ = dsx * m.xx;
  offsetX_ = dsx * m.x0 + dox - bx0;
  offsetY_ = dsy * m.y0 + doy - by0;
  deviceScale_ = dsx;
  originX_ = (bx0 - dox) / dsx;
  originY_ = (by0 - doy) / dsy;
  active_ = true;
  return true;
}

void PixelCanvas::markDirty(int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width_), y1 = std::min(y1, height_);
  if (x0 >= x1 || y0 >= y1) return;
  const int c0 = x0 / kCellWidth, c1 = (x1 - 1) / kCellWidth + 1;
  for (int r = y0 / kCellHeight, r1 = (y1 - 1) / kCellHeight; r <= r1; ++r) {
    std::fill_n(dirty_.begin() + std::size_t(r) * cellColumns_ + c0, c1 - c0, std::uint8_t(1));
  }
  if (boxX0_ >= boxX1_) {
    boxX0_ = x0, boxY0_ = y0, boxX1_ = x1, boxY1_ = y1;
  } else {
    boxX0_ = std::min(boxX0_, x0), boxY0_ = std::min(boxY0_, y0);
    boxX1_ = std::max(boxX1_, x1), boxY1_ = std::max(boxY1_, y1);
  }
  anyDirty_ = true;
}

namespace {

// Runs of marked cells in cell rows [first, rows), as pixel rectangles: each row of cells split into
// runs, and a run that repeats the one right above it (the same columns) merged into it. `visit`
// gets x0, y0, x1, y1.
template <typename Visit>
void forEachDirtyRect(const std::vector<std::uint8_t>& dirty, int columns, int first, int rows, int cellW,
                      int cellH, int width, int height, Visit visit) {
  struct Run {
    int c0, c1, r0;
  };
  std::vector<Run> open, next;
  auto emit = [&](const Run& run, int r1) {
    visit(run.c0 * cellW, run.r0 * cellH, std::min(width, run.c1 * cellW), std::min(height, r1 * cellH));
  };
  for (int r = first; r <= rows; ++r) {
    next.clear();
    if (r < rows) {
      const std::uint8_t* row = dirty.data() + std::size_t(r) * columns;
      for (int c = 0; c < columns;) {
        if (!row[c]) {
          ++c;
          continue;
        }
        const int c0 = c;
        while (c < columns && row[c]) ++c;
        next.push_back({c0, c, r});
      }
    }
    // Runs above that continue with the same columns keep growing; the others end here.
    std::size_t k = 0;
    for (const Run& run : open) {
      while (k < next.size() && next[k].c0 < run.c0) ++k;
      if (k < next.size() && next[k].c0 == run.c0 && next[k].c1 == run.c1) {
        next[k].r0 = run.r0;
      } else {
        emit(run, r);
      }
    }
    std::swap(open, next);
  }
}

}  // namespace

void PixelCanvas::clearDirty() {
  if (!anyDirty_) return;
  // The pixels were cleared band by band as each was composited.
  std::fill(dirty_.begin(), dirty_.end(), std::uint8_t(0));
  anyDirty_ = false;
  boxX0_ = boxX1_ = 0;
}

void PixelCanvas::layOver(const PixelCanvas& other) {
  if (width_ != other.width_ || height_ != other.height_ || bufferRows_ != other.bufferRows_) {
    width_ = other.width_;
    height_ = other.height_;
    bufferRows_ = other.bufferRows_;
    pixels_.assign(std::size_t(width_) * bufferRows_, 0);
    cellColumns_ = other.cellColumns_;
    cellRows_ = other.cellRows_;
    dirty_.assign(std::size_t(cellColumns_) * cellRows_, 0);
    anyDirty_ = false;
    boxX0_ = boxX1_ = 0;
  }
  scale_ = other.scale_;
  offsetX_ = other.offsetX_;
  offsetY_ = other.offsetY_;
  deviceScale_ = other.deviceScale_;
  originX_ = other.originX_;
  originY_ = other.originY_;
  bandTop_ = other.bandTop_;
  active_ = true;
}

bool PixelCanvas::drawImage(cairo_surface_t* image, const cairo_matrix_t& m, double rx0, double ry0, double rx1,
                            double ry1, double opacity) {
  if (!(opacity < 1)) return drawImage(image, m, rx0, ry0, rx1, ry1);
  const std::size_t before = shapes_.size();
  if (!drawImage(image, m, rx0, ry0, rx1, ry1)) return false;
  if (shapes_.size() > before) shapes_.back().opacity = std::clamp(opacity, 0.0, 1.0);
  return true;
}

void PixelCanvas::rasterFadedPicture(const Shape& picture, int r0, int r1) {
  // Drawn alone first, so that each pixel is sampled as at full opacity, then scaled and laid over.
  if (!faded_) faded_ = std::make_unique<PixelCanvas>();
  PixelCanvas& f = *faded_;
  f.layOver(*this);
  f.rasterPicture(picture, r0, r1);
  f.active_ = false;
  takeFaded(f, picture.opacity, false);
}

void PixelCanvas::takeFaded(PixelCanvas& f, double opacity, bool replace) {
  const std::uint32_t a = std::uint32_t(std::lround(opacity * 255));
  if (f.boxX0_ < f.boxX1_) {
    const RowOps& ops = rowOps();
    for (int y = f.boxY0_; y < f.boxY1_; ++y) {
      if (replace) {
        ops.replace(rowAt(y) + f.boxX0_, f.rowAt(y) + f.boxX0_, f.boxX1_ - f.boxX0_);
      } else {
        ops.fadeOver(rowAt(y) + f.boxX0_, f.rowAt(y) + f.boxX0_, f.boxX1_ - f.boxX0_, a);
      }
    }
    markDirty(f.boxX0_, f.boxY0_, f.boxX1_, f.boxY1_);
    // The scratch is clear again; its marks go with it.
    const int c0 = f.boxX0_ / kCellWidth, c1 = (f.boxX1_ - 1) / kCellWidth + 1;
    for (int r = f.boxY0_ / kCellHeight, r1 = (f.boxY1_ - 1) / kCellHeight; r <= r1; ++r) {
      std::fill_n(f.dirty_.begin() + std::size_t(r) * cellColumns_ + c0, c1 - c0, std::uint8_t(0));
    }
    f.boxX0_ = f.boxX1_ = 0;
  }
  f.anyDirty_ = false;
}

void PixelCanvas::beginGroup(double opacity) {
  if (!active_) return;
  groups_.push_back(std::clamp(opacity, 0.0, 1.0));
  group_ = int(groups_.size());
}

void PixelCanvas::endGroup() { group_ = 0; }

std::size_t PixelCanvas::rasterGroup(std::size_t first, int r0, int r1) {
  const int group = shapes_[first].group;
  std::size_t end = first;
  while (end < shapes_.size() && shapes_[end].group == group) ++end;
  // Each picture alone first; then into the group's scratch, replacing what is there where it has
  // pixels (the group's pictures meet but do not overlap); then the group over the band at once.
  if (!faded_) faded_ = std::make_unique<PixelCanvas>();
  if (!faded_->faded_) faded_->faded_ = std::make_unique<PixelCanvas>();
  PixelCanvas& together = *faded_;
  PixelCanvas& alone = *faded_->faded_;
  together.layOver(*this);
  alone.layOver(*this);
  for (std::size_t i = first; i < end; ++i) {
    const Shape& picture = shapes_[i];
    if (picture.y1 <= r0 || picture.y0 >= r1) continue;
    alone.rasterPicture(picture, r0, r1);
    together.takeFaded(alone, 1, true);
  }
  together.active_ = alone.active_ = false;
  takeFaded(together, groups_[std::size_t(group) - 1], false);
  return end;
}

void PixelCanvas::finish(cairo_t* cr) {
  if (!active_) return;
  active_ = false;
  if (shapes_.empty()) return;
  // Straight into the target's pixels only if nothing has put a group between since begin().
  const bool direct = target_ && cairo_get_group_target(cr) == target_;
  if (direct) cairo_surface_flush(target_);
  cairo_save(cr);
  // Canvas pixels map one to one onto target pixels: Cairo copies them without resampling.
  cairo_identity_matrix(cr);
  cairo_translate(cr, originX_, originY_);
  cairo_scale(cr, 1 / deviceScale_, 1 / deviceScale_);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // The rectangles never overlap: each pixel is composited once whatever the fill rule.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  for (int r0 = 0; r0 < height_; r0 += bufferRows_) {
    const int r1 = std::min(height_, r0 + bufferRows_);
    bandTop_ = r0;
    bool drawn = false;
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
      const Shape& shape = shapes_[i];
      if (shape.group) {
        // A group's rows are drawn in one go; its last picture may end above the band.
        const std::size_t end = rasterGroup(i, r0, r1);
        drawn = true;
        i = end - 1;
        continue;
      }
      if (shape.y1 <= r0 || shape.y0 >= r1) continue;
      drawn = true;
      switch (shape.kind) {
        case Shape::Kind::Line:
          rasterLine(shape, r0, r1);
          break;
        case Shape::Kind::Polygon:
          rasterPolygon(shape, r0, r1);
          break;
        case Shape::Kind::Picture:
          if (shape.opacity < 1) {
            rasterFadedPicture(shape, r0, r1);
          } else {
            rasterPicture(shape, r0, r1);
          }
          break;
      }
    }
    if (drawn) compositeRows(direct ? nullptr : cr, r0, r1);
  }
  cairo_restore(cr);
  if (direct) cairo_surface_mark_dirty(target_);
  bandTop_ = 0;
  dropShapes();
  // Each band was cleared as it went: the canvas is transparent for the next frame.
  clearDirty();
}

void PixelCanvas::compositeRows(cairo_t* cr, int r0, int r1) {
  if (!anyDirty_) return;
  const int c0 = r0 / kCellHeight, c1 = (r1 + kCellHeight - 1) / kCellHeight;
  if (!cr) {
    const RowOps& ops = rowOps();
    forEachDirtyRect(dirty_, cellColumns_, c0, c1, kCellWidth, kCellHeight, width_, height_,
                     [&](int x0, int y0, int x1, int y1) {
                       for (int y = y0; y < y1; ++y) {
                         std::uint32_t* target = targetPixels_ + std::size_t(y) * targetStride_ + x0;
                         ops.compositeAndClear(target, rowAt(y) + x0, x1 - x0);
                       }
                     });
    std::fill(dirty_.begin() + std::size_t(c0) * cellColumns_, dirty_.begin() + std::size_t(c1) * cellColumns_,
              std::uint8_t(0));
    return;
  }
  cairo_surface_mark_dirty_rectangle(surface_, 0, 0, width_, r1 - r0);
  cairo_set_source_surface(cr, surface_, 0, r0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_new_path(cr);
  bool any = false;
  forEachDirtyRect(dirty_, cellColumns_, c0, c1, kCellWidth, kCellHeight, width_, height_,
                   [&](int x0, int y0, int x1, int y1) {
                     cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
                     any = true;
                   });
  if (!any) return;
  cairo_fill(cr);
  cairo_surface_flush(surface_);
  forEachDirtyRect(dirty_, cellColumns_, c0, c1, kCellWidth, kCellHeight, width_, height_,
                   [&](int x0, int y0, int x1, int y1) {
                     for (int y = y0; y < y1; ++y) std::fill_n(rowAt(y) + x0, x1 - x0, 0u);
                   });
  std::fill(dirty_.begin() + std::size_t(c0) * cellColumns_, dirty_.begin() + std::size_t(c1) * cellColumns_,
            std::uint8_t(0));
}

void PixelCanvas::strokeLine(const std::vector<Point>& input, double outerRadius, std::uint32_t outerArgb,
                             double innerRadius, std::uint32_t innerArgb) {
  if (!active_) return;
  const bool outer = outerRadius > 0 && (outerArgb >> 24) != 0;
  const bool inner = innerRadius > 0 && (innerArgb >> 24) != 0;
  if (!outer && !inner) return;
  const double reach = std::max(outer ? outerRadius : 0, inner ? innerRadius : 0) + 0.5;

  // Points closer than half a pixel to the last one kept add nothing visible; dropping them keeps
  // dense lines (a route with a point every few metres) cheap. The last point is always kept.
  std::vector<Point> pts;
  pts.reserve(input.size());
  for (const Point& p : input) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!pts.empty() && std::abs(p.x - pts.back().x) < 0.5 && std::abs(p.y - pts.back().y) < 0.5) {
      if (&p == &input.back() && pts.size() > 1) pts.back() = p;
      continue;
    }
    pts.push_back(p);
  }
  if (pts.empty()) return;
  if (pts.size() == 1) pts.push_back(pts[0]);  // a dot

  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Point& p : pts) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  const int sx0 = int(std::max(0.0, std::floor(minX - reach)));
  const int sx1 = int(std::min(double(width_), std::ceil(maxX + reach)));
  const int sy0 = int(std::max(0.0, std::floor(minY - reach)));
  const int sy1 = int(std::min(double(height_), std::ceil(maxY + reach)));
  if (sx0 >= sx1 || sy0 >= sy1) return;
  Shape line{Shape::Kind::Line, sy0, sy1, points_.size(), pts.size()};
  line.outerRadius = outer ? outerRadius : 0;
  line.outerArgb = outerArgb;
  line.innerRadius = inner ? innerRadius : 0;
  line.innerArgb = innerArgb;
  line.x0 = sx0, line.x1 = sx1;
  points_.insert(points_.end(), pts.begin(), pts.end());
  shapes_.push_back(line);
}

void PixelCanvas::rasterLine(const Shape& line, int r0, int r1) {
  const Point* pts = points_.data() + line.first;
  const std::size_t count = line.count;
  const double outerRadius = line.outerRadius, innerRadius = line.innerRadius;
  const std::uint32_t outerArgb = line.outerArgb, innerArgb = line.innerArgb;
  const bool outer = outerRadius > 0, inner = innerRadius > 0;
  const double reach = std::max(outerRadius, innerRadius) + 0.5;

  // The scratch covers only the line's box within the band, laid out row by row in it: a short
  // line then works in memory that stays in the cache from one line to the next, where a
  // canvas-sized scratch would be fetched afresh for most pixels.
  const int sx0 = line.x0, sx1 = line.x1;
  const int sy0 = std::max(line.y0, r0), sy1 = std::min(line.y1, r1);
  if (sx0 >= sx1 || sy0 >= sy1) return;
  const std::size_t sw = std::size_t(sx1 - sx0);
  if (distance_.size() < sw * std::size_t(sy1 - sy0)) distance_.resize(sw * std::size_t(sy1 - sy0), kFar);
  auto scratch = [&](int y, int x) { return distance_.data() + std::size_t(y - sy0) * sw + std::size_t(x - sx0); };

  // First the nearest distance of every pixel to the line's axis, so that where the line's own
  // segments overlap (joins, crossings) it is painted once, as Cairo's stroke is.
  std::vector<Span>& spans = spans_;
  spans.clear();
  // A row's spans from consecutive segments overlap about the joins: they are painted as one, from
  // the first pixel to the last, where they overlap or lie a few pixels apart (the pixels between
  // are at +inf and painted nothing).
  constexpr int kJoinGap = 16;
  std::vector<Span>& open = openSpan_;
  open.assign(std::size_t(sy1 - sy0), Span{0, 0, 0});
  auto addSpan = [&](int y, int x0, int x1) {
    Span& row = open[std::size_t(y - sy0)];
    if (row.x1 > row.x0 && x0 <= row.x1 + kJoinGap && x1 >= row.x0 - kJoinGap) {
      row.x0 = std::min(row.x0, x0), row.x1 = std::max(row.x1, x1);
      return;
    }
    if (row.x1 > row.x0) spans.push_back(row);
    row = {y, x0, x1};
  };
  for (std::size_t i = 1; i < count; ++i) {
    Point a = pts[i - 1], b = pts[i];
    // A segment wholly above or below the band has no row in it.
    if (std::max(a.y, b.y) + reach < sy0 || std::min(a.y, b.y) - reach >= sy1) continue;
    // Only the part within `reach` of the canvas can colour a pixel of it, and the nearest point of
    // the segment to any pixel it colours lies on that part: clipped to it, the numbers stay small.
    if (!clipSegment(a, b, {-reach, -reach, width_ + reach, height_ + reach})) continue;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double invLen2 = len2 > 0 ? 1 / len2 : 0;  // a dot: every pixel measures from a
    const int bx0 = int(std::max(0.0, std::floor(std::min(a.x, b.x) - reach)));
    const int bx1 = int(std::min(double(width_), std::ceil(std::max(a.x, b.x) + reach)));
    const int by0 = std::max(sy0, int(std::floor(std::min(a.y, b.y) - reach)));
    const int by1 = std::min(sy1, int(std::ceil(std::max(a.y, b.y) + reach)));
    if (bx0 >= bx1 || by0 >= by1) continue;
    const double halfSpan = std::abs(dy) > 1e-9 ? reach * std::sqrt(len2) / std::abs(dy) : 0;
    int band = -1, bandX0 = 0, bandX1 = 0;
    for (int y = by0; y < by1; ++y) {
      const double yc = y + 0.5;
      int x0 = bx0, x1 = bx1;
      if (halfSpan > 0) {
        // Within `reach` of the segment's infinite line: an interval of the row.
        const double xc = a.x + (yc - a.y) * dx / dy;
        x0 = std::max(x0, int(std::floor(xc - halfSpan)));
        x1 = std::min(x1, int(std::ceil(xc + halfSpan)));
        if (x0 >= x1) continue;
      }
      // In whole steps of four where the scratch allows: the few pixels more are measured as well
      // (out of reach, or within it of another segment, and then painted once all the same).
      x1 = std::min(sx1, x0 + ((x1 - x0 + 3) & ~3));
      float* cell = scratch(y, x0);
      const double py = yc - a.y;
      int x = x0;
      {
        // Several pixels at a time, in single precision (ample for distances of a fraction of a pixel).
        const LineRow row{float(x0 + 0.5 - a.x), float(py), float(dx), float(dy), float(invLen2), float(py * dy)};
        const int done = lineDistanceRun(row, cell, x1 - x0);
        x += done, cell += done;
      }
      // Along the row the projection onto the segment grows by dx a pixel: no division and no
      // branch per pixel, which would otherwise bound the loop by their latency.
      double px = x + 0.5 - a.x;
      double dot = px * dx + py * dy;
      for (; x < x1; ++x, ++cell, px += 1, dot += dx) {
        const double t = std::min(1.0, std::max(0.0, dot * invLen2));
        const double ex = px - t * dx, ey = py - t * dy;
        const float d2 = float(ex * ex + ey * ey);  // squared: the root is taken once per pixel below
        *cell = d2 < *cell ? d2 : *cell;
      }
      addSpan(y, x0, x1);
      // Dirty cells are marked once for each band of rows a cell high.
      if (y / kCellHeight != band) {
        if (band >= 0) markDirty(bandX0, band * kCellHeight, bandX1, band * kCellHeight + 1);
        band = y / kCellHeight, bandX0 = x0, bandX1 = x1;
      } else {
        bandX0 = std::min(bandX0, x0), bandX1 = std::max(bandX1, x1);
      }
    }
    if (band >= 0) markDirty(bandX0, band * kCellHeight, bandX1, band * kCellHeight + 1);
  }
  for (const Span& row : open) {
    if (row.x1 > row.x0) spans.push_back(row);
  }
  if (spans.empty()) return;

  // Then the colours, border under line, each pixel once; the scratch is left at +inf again.
  const std::uint32_t o = premultiply(outerArgb), n = premultiply(innerArgb);
  const float ro = float(outerRadius) + 0.5f, ri = float(innerRadius) + 0.5f;
  const float reach2 = float(reach * reach);
  // Fully covered pixels of an opaque colour are plain stores.
  const bool outerOpaque = (outerArgb >> 24) == 0xFF, innerOpaque = (innerArgb >> 24) == 0xFF;
  // One pixel whose squared distance d2 is under reach2.
  auto paint = [&](std::uint32_t& px, float d2) {
    const float d = std::sqrt(d2);
    const float ci = inner ? std::min(1.0f, ri - d) : 0;
    if (ci >= 1 && innerOpaque) {
      px = innerArgb;
      return;
    }
    if (outer) {
      const float c = std::min(1.0f, ro - d);
      if (c >= 1 && outerOpaque) {
        px = outerArgb;
      } else if (c > 0) {
        blend(px, o, c);
      }
    }
    if (ci > 0) blend(px, n, ci);
  };
  // Several pixels at a time, as paint() does it: a colour's coverage c > 0 becomes c·256 rounded,
  // the colour is scaled by it and laid OVER (a full opaque colour so replaces the pixel).
  const LinePaint runPaint{o, n, outer ? ro : 0, inner ? ri : 0, reach2};
  for (const Span& s : spans) {
    float* cell = scratch(s.y, s.x0);
    std::uint32_t* out = rowAt(s.y);
    int x = s.x0;
    {
      const int done = linePaintRun(runPaint, cell, out + x, s.x1 - s.x0);
      x += done, cell += done;
    }
    for (; x < s.x1; ++x, ++cell) {
      const float d2 = *cell;
      if (d2 == kFar) continue;  // already painted through an overlapping span
      *cell = kFar;
      if (d2 >= reach2) continue;
      paint(out[x], d2);
    }
  }
}

namespace {

// Adds the segment (x0, y0)→(x1, y1), its x within [0, w], to the accumulation rows [first, rows)
// (`area` holding row `first` first): each pixel of a row gets the change of the covered area that
// the segment makes from the pixel before, signed by the segment's direction; summed along the
// row, the changes give each pixel's coverage.
void accumulate(float* area, std::size_t stride, int first, int rows, double w, double x0, double y0, double x1,
                double y1) {
  if (y0 == y1) return;
  double dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1), std::swap(y0, y1);
    dir = -1;
  }
  const double dxdy = (x1 - x0) / (y1 - y0);
  const int r0 = std::max(first, int(std::floor(y0))), r1 = std::min(rows, int(std::ceil(y1)));
  for (int r = r0; r < r1; ++r) {
    const double top = std::max(double(r), y0), bottom = std::min(double(r + 1), y1);
    const double dy = bottom - top;
    if (!(dy > 0)) continue;
    const double xa = std::clamp(x0 + (top - y0) * dxdy, 0.0, w), xb = std::clamp(x0 + (bottom - y0) * dxdy, 0.0, w);
    float* row = area + std::size_t(r - first) * stride;
    const double d = dy * dir;
    const double lo = std::min(xa, xb), hi = std::max(xa, xb);
    const int i0 = int(std::floor(lo)), i1 = int(std::ceil(hi));
    if (i1 <= i0 + 1) {
      // Within one pixel: the part of it right of the segment's middle, and all of the pixels after.
      const double xm = 0.5 * (xa + xb) - i0;
      row[i0] += float(d * (1 - xm));
      row[i0 + 1] += float(d * xm);
      continue;
    }
    // Across several pixels: the covered part grows as a triangle, then linearly, then as a triangle.
    const double s = 1 / (hi - lo);
    const double f0 = lo - i0, f1 = hi - (i1 - 1);
    const double a0 = 0.5 * s * (1 - f0) * (1 - f0), am = 0.5 * s * f1 * f1;
    row[i0] += float(d * a0);
    if (i1 == i0 + 2) {
      row[i0 + 1] += float(d * (1 - a0 - am));
    } else {
      const double a1 = s * (1.5 - f0);
      row[i0 + 1] += float(d * (a1 - a0));
      for (int i = i0 + 2; i < i1 - 1; ++i) row[i] += float(d * s);
      const double a2 = a1 + (i1 - i0 - 3) * s;
      row[i1 - 1] += float(d * (1 - a2 - am));
    }
    row[i1] += float(d * am);
  }
}

}  // namespace

void PixelCanvas::fillPolygon(const std::vector<Point>& input, std::uint32_t argb) {
  if (!active_ || (argb >> 24) == 0 || input.size() < 3) return;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Point& p : input) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  const int bx0 = int(std::max(0.0, std::floor(minX))), bx1 = int(std::min(double(width_), std::ceil(maxX)));
  const int by0 = int(std::max(0.0, std::floor(minY))), by1 = int(std::min(double(height_), std::ceil(maxY)));
  if (bx0 >= bx1 || by0 >= by1) return;
  Shape polygon{Shape::Kind::Polygon, by0, by1, points_.size(), input.size()};
  polygon.outerArgb = argb;
  polygon.x0 = bx0, polygon.x1 = bx1;
  points_.insert(points_.end(), input.begin(), input.end());
  shapes_.push_back(polygon);
}

void PixelCanvas::rasterPolygon(const Shape& polygon, int r0, int r1) {
  const Point* input = points_.data() + polygon.first;
  const std::size_t count = polygon.count;
  const std::uint32_t argb = polygon.outerArgb;
  const int bx0 = polygon.x0, bx1 = polygon.x1, by0 = polygon.y0;
  // The rows of the box within the band, counted from the box's top.
  const int top = std::max(r0, polygon.y0) - by0, bottom = std::min(r1, polygon.y1) - by0;
  if (top >= bottom) return;
  const int bw = bx1 - bx0;
  const std::size_t stride = std::size_t(bw) + 2;  // room for the change just past the last pixel
  // The buffer is left clear by each polygon as its rows are read: only its growth is cleared here.
  const std::size_t cells = stride * std::size_t(bottom - top);
  if (area_.size() < cells) area_.resize(cells, 0.0f);
  // The box's left and right edges cut each edge of the polygon: the parts beyond them are laid
  // along them, where they still cover (to the left) or no longer matter (to the right).
  const double w = bw;
  for (std::size_t i = 0; i < count; ++i) {
    const Point a = input[i] - Point{double(bx0), double(by0)};
    const Point b = input[(i + 1) % count] - Point{double(bx0), double(by0)};
    double cuts[4] = {0, 1, 1, 1};
    int n = 1;
    for (double edge : {0.0, w}) {
      if ((a.x - edge) * (b.x - edge) < 0) cuts[n++] = (edge - a.x) / (b.x - a.x);
    }
    if (n == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
    cuts[n++] = 1;
    for (int k = 0; k + 1 < n; ++k) {
      const double t0 = cuts[k], t1 = cuts[k + 1];
      if (!(t1 > t0)) continue;
      accumulate(area_.data(), stride, top, bottom, w, std::clamp(a.x + (b.x - a.x) * t0, 0.0, w), a.y + (b.y - a.y) * t0,
                 std::clamp(a.x + (b.x - a.x) * t1, 0.0, w), a.y + (b.y - a.y) * t1);
    }
  }
  const std::uint32_t colour = premultiply(argb);
  const RowOps& ops = rowOps();
  for (int y = top; y < bottom; ++y) {
    float* row = area_.data() + std::size_t(y - top) * stride;
    std::uint32_t* out = rowAt(by0 + y) + bx0;
    float sum = 0;
    int first = -1, last = -1;
    for (int x = 0; x < bw;) {
      sum += row[x];
      row[x] = 0;
      const float cover = std::min(1.0f, std::abs(sum));
      const bool none = cover < 1.0f / 512, full = cover > 1 - 1.0f / 512;
      if (!none) {
        if (first < 0) first = x;
        last = x;
        if (full) {
          over(out[x], colour);
        } else {
          blend(out[x], colour, cover);
        }
      }
      ++x;
      if (!none && !full) continue;
      // Where no edge passes, the coverage stays as it is: runs inside or outside in one go.
      int end = x;
#if PLATFORM_MAP_SSE2
      while (end + 4 <= bw && _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(row + end), _mm_setzero_ps())) == 0xF) end += 4;
#endif
      while (end < bw && row[end] == 0) ++end;
      if (full && end > x) {
        ops.overSolid(out + x, end - x, colour);
        last = end - 1;
      }
      x = end;
    }
    row[bw] = row[bw + 1] = 0;  // changes past the last pixel, never read
    if (first >= 0) markDirty(bx0 + first, by0 + y, bx0 + last + 1, by0 + y + 1);
  }
}

namespace {

// The x range [lo, hi) of pixel centres x + 0.5 with lo' ≤ a + b·(x + 0.5) < hi'.
void narrow(double a, double b, double lo, double hi, double& from, double& to) {
  if (b == 0) {
    if (!(a >= lo && a < hi)) to = from;  // the whole row is out
    return;
  }
  double t0 = (lo - a) / b, t1 = (hi - a) / b;
  if (b < 0) std::swap(t0, t1);
  // The centre c = x + 0.5 must satisfy t0 ≤ c < t1 (or t0 < c ≤ t1 when b < 0: the same pixels but
  // for a centre exactly on an edge, which belongs to one side only either way).
  // A centre that rounding puts a hair outside both neighbours would be a hole; it is given to both.
  constexpr double kSlack = 1e-7;
  from = std::max(from, std::ceil(t0 - 0.5 - kSlack));
  to = std::min(to, std::ceil(t1 - 0.5 + kSlack));
}

}  // namespace

bool PixelCanvas::drawImage(cairo_surface_t* image, const cairo_matrix_t& m, double rx0, double ry0, double rx1,
                            double ry1) {
  if (!active_ || !image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(image);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  const double det = m.xx * m.yy - m.xy * m.yx;
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
  cairo_surface_flush(image);
  const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  if (!cairo_image_surface_get_data(image) || iw <= 0 || ih <= 0) return false;

  // The image rectangle's corners in canvas pixels bound the rows to visit.
  cairo_matrix_t inv = m;
  cairo_matrix_invert(&inv);
  double minY = INFINITY, maxY = -INFINITY, minX = INFINITY, maxX = -INFINITY;
  for (auto [u, v] : {std::pair{rx0, ry0}, std::pair{rx1, ry0}, std::pair{rx0, ry1}, std::pair{rx1, ry1}}) {
    cairo_matrix_transform_point(&inv, &u, &v);
    minX = std::min(minX, u), maxX = std::max(maxX, u), minY = std::min(minY, v), maxY = std::max(maxY, v);
  }
  const int y0 = int(std::max(0.0, std::floor(minY))), y1 = int(std::min(double(height_), std::ceil(maxY)));
  const int cx0 = int(std::max(0.0, std::floor(minX))), cx1 = int(std::min(double(width_), std::ceil(maxX)));
  if (y0 >= y1 || cx0 >= cx1) return true;
  Shape picture{Shape::Kind::Picture, y0, y1};
  picture.image = cairo_surface_reference(image);
  picture.toImage = m;
  picture.rx0 = rx0, picture.ry0 = ry0, picture.rx1 = rx1, picture.ry1 = ry1;
  picture.x0 = cx0, picture.x1 = cx1;
  picture.group = group_;
  picture.texels = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image));
  picture.texelStride = cairo_image_surface_get_stride(image) / 4;
  picture.width = iw, picture.height = ih;
  picture.alphaFill = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
  shapes_.push_back(picture);
  return true;
}

void PixelCanvas::rasterPicture(const Shape& picture, int r0, int r1) {
  const cairo_matrix_t& m = picture.toImage;
  const double rx0 = picture.rx0, ry0 = picture.ry0, rx1 = picture.rx1, ry1 = picture.ry1;
  const int iw = picture.width, ih = picture.height, stride = picture.texelStride;
  const std::uint32_t* src = picture.texels;
  const std::uint32_t alphaFill = picture.alphaFill;
  const int y0 = std::max(picture.y0, r0), y1 = std::min(picture.y1, r1);
  const int cx0 = picture.x0, cx1 = picture.x1;
  if (y0 >= y1) return;

  auto texel = [&](int x, int y) {
    x = std::clamp(x, 0, iw - 1);
    y = std::clamp(y, 0, ih - 1);
    return src[std::size_t(y) * stride + x] | alphaFill;
  };
  // A whole-pixel shift of a rectangle inside the image samples texel centres: a plain copy.
  const bool shift = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == std::floor(m.x0) &&
                     m.y0 == std::floor(m.y0) && rx0 >= 0 && ry0 >= 0 && rx1 <= iw && ry1 <= ih;
  const std::int64_t du = toFixed16(m.xx), dv = toFixed16(m.yx);  // a pixel's step along a row
  if (shift) {
    // The same columns on every row, and the rows whose centres fall in [ry0, ry1).
    double from = cx0, to = cx1, top = y0, bottom = y1;
    narrow(m.x0, 1, rx0, rx1, from, to);
    narrow(m.y0, 1, ry0, ry1, top, bottom);
    const RowOps& ops = rowOps();
    for (int y = int(top); y < int(bottom) && from < to; ++y) {
      const std::uint32_t* in = src + std::size_t(y + int(m.y0)) * stride + int(m.x0);
      ops.over(rowAt(y) + int(from), in + int(from), int(to) - int(from), alphaFill);
    }
    markDirty(cx0, y0, cx1, y1);
    return;
  }
  const ResampleSource source{src, stride, iw, ih, alphaFill != 0};
  // The runs of a turned picture's rows are resampled together once their rows are laid out.
  std::vector<ResampleRow>& runs = runs_;
  runs.clear();
  for (int y = y0; y < y1; ++y) {
    const double yc = y + 0.5;
    // u(x) = m.xx·(x + 0.5) + (m.xy·yc + m.x0), likewise v.
    const double ua = m.xy * yc + m.x0, va = m.yy * yc + m.y0;
    double from = cx0, to = cx1;
    narrow(ua, m.xx, rx0, rx1, from, to);
    narrow(va, m.yx, ry0, ry1, from, to);
    if (from >= to) continue;
    std::uint32_t* out = rowAt(y);
    // Texel centres sit at half-integers; positions step in 16.16 fixed point along the row,
    // offset by 1 so that they stay positive down to the padded edge.
    const double u0 = m.xx * (from + 0.5) + ua - 0.5 + 1, v0 = m.yx * (from + 0.5) + va - 0.5 + 1;
    std::int64_t fu = toFixed16(u0), fv = toFixed16(v0);
    // Positions whose four texels all lie inside the image; elsewhere the edges are held.
    auto inside = [&](std::int64_t u, std::int64_t v) {
      return u >= 65536 && v >= 65536 && (u >> 16) < iw && (v >> 16) < ih;
    };
    auto sample = [&](std::int64_t u, std::int64_t v) {
      const int ix = int(u >> 16) - 1, iy = int(v >> 16) - 1;
      const std::uint32_t p00 = texel(ix, iy), p10 = texel(ix + 1, iy), p01 = texel(ix, iy + 1);
      const std::uint32_t p11 = texel(ix + 1, iy + 1);
      // A picture's clear margin (a marker's): nothing to mix.
      return (p00 | p10 | p01 | p11) ? bilinear(p00, p10, p01, p11, weightOf(u), weightOf(v)) : 0;
    };
    // The positions move along a straight line and the inside is a box: the pixels that sample
    // inside form one run, met after the edge pixels at the start and before those at the end.
    // (Each pixel's position is the first one's plus whole steps, whichever is done first.)
    int x = int(from);
    const int end = int(to);
    for (; x < end && !inside(fu, fv); ++x, fu += du, fv += dv) over(out[x], sample(fu, fv));
    int runEnd = end;
    while (runEnd > x && !inside(fu + (runEnd - 1 - x) * du, fv + (runEnd - 1 - x) * dv)) --runEnd;
    for (int e = runEnd; e < end; ++e) over(out[e], sample(fu + (e - x) * du, fv + (e - x) * dv));
    if (x >= runEnd) continue;
    if (dv != 0) {
      runs.push_back({fu, fv, out + x, runEnd - x, 0});
      continue;
    }
    const int done = resampleRowRun(source, fu, fv, du, out + x, runEnd - x, columns_);
    runs.push_back({fu, fv, out + x, runEnd - x, done});
  }
  if (dv != 0 && !runs.empty()) resampleRuns(source, du, dv, runs.data(), int(runs.size()));
  // What the runs left, one pixel at a time.
  for (const ResampleRow& run : runs) {
    std::int64_t fu = run.fu + run.done * du, fv = run.fv + run.done * dv;
    for (int i = run.done; i < run.count; ++i, fu += du, fv += dv) {
      const std::uint32_t* t = src + std::size_t((fv >> 16) - 1) * stride + ((fu >> 16) - 1);
      const std::uint32_t p00 = t[0] | alphaFill, p10 = t[1] | alphaFill;
      const std::uint32_t p01 = t[stride] | alphaFill, p11 = t[stride + 1] | alphaFill;
      if ((p00 | p10 | p01 | p11) == 0) continue;
      over(run.out[i], bilinear(p00, p10, p01, p11, weightOf(fu), weightOf(fv)));
    }
  }
  markDirty(cx0, y0, cx1, y1);
}

}  // namespace platform::map
