/*
 * Keeps weight-and-balance sheets: reads and writes them as rows, adds up their loading lines,
 * tests the centre of gravity against the envelope and holds the state of the editor. Loading
 * lines stay JSON texts inside the sheet and are decoded at each use. Corners are decoded once
 * into the editor's own list, which is turned back into texts when a sheet is saved. The current
 * point is refreshed only by totals(), so that has to run after a load or a changed line before
 * the inside test or a tap relies on it.
 */
#include "brenmoor/tools/wnb.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "brenmoor/tools/json_texts.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

using platform::text::doubleToText;
using platform::text::parseDouble;

namespace {

// Infinity and NaN are refused along with unreadable text, so neither typed numbers nor stored
// corners can bring them into the sums or the chart.
std::optional<double> _finite(std::string_view text) {
  auto v = parseDouble(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

// Items.

std::string WnbItem::toJson() const {
  // Written by hand: the numbers keep the stored number form, which a JSON library's own differs from.
  return "{\"description\":" + jsonQuoted(description) + ",\"weight\":" + doubleToText(weight) +
         ",\"arm\":" + doubleToText(arm) + "}";
}

WnbItem WnbItem::fromJson(std::string_view text) {
  if (text.empty()) return {};
  // With exceptions off, a broken text gives a discarded value, which is not an object and so ends
  // as the empty item.
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return {};
  const auto d = json.find("description");
  const auto w = json.find("weight");
  const auto a = json.find("arm");
  if (d == json.end() || w == json.end() || a == json.end()) return {};
  // One unfit field empties the whole line. A weight of 80 is a whole number to the parser and is
  // refused, while 80.0, the form toJson() writes, is read.
  if (!d->is_string() || !w->is_number_float() || !a->is_number_float()) return {};
  return {d->get<std::string>(), w->get<double>(), a->get<double>()};
}

// Sheets.

Wnb Wnb::empty() {
  Wnb w;
  w.name = "New";
  // The empty text reads as an item with no weight and no arm, so a new sheet adds up to zero.
  w.items.assign(kItemCount, std::string());
  return w;
}

// The elements of items are JSON texts themselves, so their quotes are escaped once more inside
// the list.
data::Row Wnb::toMap() const {
  return {{"name", name}, {"aircraft", aircraft}, {"items", jsonTextList(items)},  {"minX", minX}, {"minY", minY},
          {"maxX", maxX}, {"maxY", maxY},         {"points", jsonTextList(points)}};
}

Wnb Wnb::fromMap(const data::Row& row) {
  using platform::db::asDouble;
  using platform::db::asText;
  auto name = asText(row, "name");
  auto aircraft = asText(row, "aircraft");
  auto items = asText(row, "items");
  auto points = asText(row, "points");
  auto minX = asDouble(row, "minX");
  auto minY = asDouble(row, "minY");
  auto maxX = asDouble(row, "maxX");
  auto maxY = asDouble(row, "maxY");
  // All eight columns are required and checked before the sheet is built. The number of items is
  // not checked, which is why the editor tests an index against the list's real size and not
  // against kItemCount.
  if (!name || !aircraft || !items || !points || !minX || !minY || !maxX || !maxY) {
    throw std::invalid_argument("weight-and-balance row without its texts or bounds");
  }
  Wnb w;
  w.name = std::move(*name);
  w.aircraft = std::move(*aircraft);
  w.items = parseJsonTextList(*items);
  w.points = parseJsonTextList(*points);
  w.minX = *minX;
  w.minY = *minY;
  w.maxX = *maxX;
  w.maxY = *maxY;
  return w;
}

// Splits at the first comma: "35.0,1500.0" gives arm 35 and weight 1500. In the editor a corner
// left out here also drops out of the stored texts at the next save, since sheetToSave() rebuilds
// them from the decoded corners.
std::vector<WnbPoint> Wnb::getPoints(const std::vector<std::string>& texts) {
  std::vector<WnbPoint> out;
  for (const auto& t : texts) {
    const auto comma = t.find(',');
    std::optional<double> x, y;
    if (comma != std::string::npos) {
      x = _finite(std::string_view(t).substr(0, comma));
      y = _finite(std::string_view(t).substr(comma + 1));
    }
    if (!x || !y) {
      platform::log::debug("weight and balance: a corner that is not two numbers is left out: " + t);
      continue;
    }
    out.push_back({*x, *y});
  }
  return out;
}

std::vector<std::string> Wnb::getPointsAsString(const std::vector<WnbPoint>& points) {
  std::vector<std::string> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(doubleToText(p.arm) + "," + doubleToText(p.weight));
  return out;
}

// Totals and the envelope.

WnbTotals wnbTotals(const std::vector<std::string>& items) {
  WnbTotals t;
  for (const auto& text : items) {
    const WnbItem item = WnbItem::fromJson(text);
    t.weight += item.weight;
    t.moment += item.moment();
  }
  // The centre is the weighted mean arm: 100 at 35 and 50 at 40 give a moment of 5500 over 150,
  // about 36.67. The test avoids dividing by zero, also when negative weights cancel positive
  // ones.
  if (t.weight != 0) t.centre = {t.moment / t.weight, t.weight};
  return t;
}

// Example: corners (30,1500), (40,1500), (40,2500), (30,2500) and the point (35,2000). The two
// level edges are skipped, the edge at arm 30 lies to the left, and the one at arm 40 flips the
// result once, so the point is inside. On the border of this box, the low arm and low weight sides
// count as inside and the opposite sides as outside.
bool wnbIsInside(const WnbPoint& point, const std::vector<WnbPoint>& corners) {
  if (corners.size() < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
    const WnbPoint& a = corners[j];
    const WnbPoint& b = corners[i];
    // Past this line the two weights differ, so the division below cannot be by zero. An end
    // exactly at the point's weight counts as not above, so a line passing through a shared corner
    // is counted once, not twice.
    if ((a.weight > point.weight) == (b.weight > point.weight)) continue;  // equal weights never count
    const double armAt = a.arm + (b.arm - a.arm) * (point.weight - a.weight) / (b.weight - a.weight);
    if (armAt > point.arm) inside = !inside;
  }
  return inside;
}

// Chart geometry.

double WnbChartGeometry::toBoxX(double arm) const { return kAxisBand + (arm - minX) / (maxX - minX) * plotWidth(); }

// Box y grows downwards, so maxY lies at 0. With a plot height of 300 and weights from 1500 to
// 3000, a weight of 2000 lands at 200.
double WnbChartGeometry::toBoxY(double weight) const { return (maxY - weight) / (maxY - minY) * plotHeight(); }

// px excludes the axis band, unlike the result of toBoxX(). With a plot width of 400 and arms from
// 30 to 50, px 100 gives arm 35. Nothing is clamped, so a place outside the plotting area gives
// values beyond the axes.
WnbPoint WnbChartGeometry::pixelToCoordinate(double px, double py) const {
  return {minX + (maxX - minX) * px / plotWidth(), maxY - (maxY - minY) * py / plotHeight()};
}

// The editor.

WnbEditor::WnbEditor() : sheet_(Wnb::empty()) {}

// selected_ keeps the name the sheet was loaded under, while setName() changes only the working
// sheet, so a rename in progress does not alter which sheet is selected.
void WnbEditor::take(const Wnb& sheet) {
  selected_ = sheet.name;
  sheet_.name = sheet.name;
  sheet_.aircraft.clear();
  sheet_.items = sheet.items;
  sheet_.minX = sheet.minX;
  sheet_.minY = sheet.minY;
  sheet_.maxX = sheet.maxX;
  sheet_.maxY = sheet.maxY;
  sheet_.points = sheet.points;
  corners_ = Wnb::getPoints(sheet.points);
}

void WnbEditor::load(const std::vector<Wnb>& list, const std::string& stored) {
  // A list that arrives during editing would overwrite the user's unsaved changes.
  if (editing_) return;
  if (list.empty()) {
    sheet_ = Wnb::empty();
    corners_.clear();
    current_ = {};
    return;
  }
  selected_ = list.front().name;
  bool loaded = false;
  // There is no early exit, so the last match wins. For C, B, A (newest first) an empty stored
  // name matches each and ends at A, "B" gives B, and an unknown name falls through to C.
  for (const auto& sheet : list) {
    if (stored.empty() || sheet.name == stored) {
      take(sheet);
      loaded = true;
    }
  }
  // A stored name that matches none (a sheet deleted elsewhere, a replaced database): the newest is
  // shown, so that what the screen shows is what it names and a delete removes it.
  if (!loaded) take(list.front());
}

// Each bound is checked against its current opposite, so the order of changes matters: to move 30
// to 50 up to 60 to 80, the maximum has to go first, as a minimum of 60 is refused while the
// maximum is 50.
bool WnbEditor::setBound(WnbBound which, std::string_view text) {
  const auto v = _finite(text);
  if (!v) return false;
  switch (which) {
    case WnbBound::ArmMax:
      if (!(*v > sheet_.minX)) return false;
      sheet_.maxX = *v;
      return true;
    case WnbBound::ArmMin:
      if (!(*v < sheet_.maxX)) return false;
      sheet_.minX = *v;
      return true;
    case WnbBound::WeightMax:
      if (!(*v > sheet_.minY)) return false;
      sheet_.maxY = *v;
      return true;
    case WnbBound::WeightMin:
      if (!(*v < sheet_.maxY)) return false;
      sheet_.minY = *v;
      return true;
  }
  return false;
}

double WnbEditor::bound(WnbBound which) const {
  switch (which) {
    case WnbBound::ArmMax:
      return sheet_.maxX;
    case WnbBound::ArmMin:
      return sheet_.minX;
    case WnbBound::WeightMax:
      return sheet_.maxY;
    case WnbBound::WeightMin:
      return sheet_.minY;
  }
  return 0;
}

WnbItem WnbEditor::item(std::size_t index) const {
  return index < sheet_.items.size() ? WnbItem::fromJson(sheet_.items[index]) : WnbItem{};
}

void WnbEditor::putItem(std::size_t index, const WnbItem& item) {
  if (index < sheet_.items.size()) sheet_.items[index] = item.toJson();
}

// The line is decoded, changed and written back whole, so a text that did not read is replaced by
// a line with this description and zeros.
void WnbEditor::setDescription(std::size_t index, std::string text) {
  WnbItem i = item(index);
  i.description = std::move(text);
  putItem(index, i);
}

bool WnbEditor::setWeight(std::size_t index, std::string_view text) {
  const auto v = _finite(text);
  // putItem() ignores an index past the end, so it is tested here to make true mean that the
  // weight was stored.
  if (!v || index >= sheet_.items.size()) return false;
  WnbItem i = item(index);
  i.weight = *v;
  putItem(index, i);
  return true;
}

bool WnbEditor::setArm(std::size_t index, std::string_view text) {
  const auto v = _finite(text);
  if (!v || index >= sheet_.items.size()) return false;
  WnbItem i = item(index);
  i.arm = *v;
  putItem(index, i);
  return true;
}

WnbTotals WnbEditor::totals() {
  WnbTotals t = wnbTotals(sheet_.items);
  current_ = t.centre;
  return t;
}

WnbChartGeometry WnbEditor::geometry(double width, double height) const {
  return {width, height, sheet_.minX, sheet_.maxX, sheet_.minY, sheet_.maxY};
}

std::optional<std::size_t> WnbEditor::dotAt(const WnbChartGeometry& chart, double x, double y) const {
  const auto near = [&](const WnbPoint& p, double radius) {
    // The distance is measured in box units, so the target stays the same size at any axis range:
    // under 16 for the current point and under 14 for a corner.
    return std::hypot(chart.toBoxX(p.arm) - x, chart.toBoxY(p.weight) - y) < radius + WnbChartGeometry::kTapSlop;
  };
  // Tested first, so the current point wins over a corner beneath it; among overlapping corners
  // the earliest wins.
  if (near(current_, WnbChartGeometry::kCentreRadius)) return 0;
  for (std::size_t i = 0; i < corners_.size(); ++i) {
    if (near(corners_[i], WnbChartGeometry::kCornerRadius)) return i + 1;
  }
  return std::nullopt;
}

bool WnbEditor::tap(const WnbChartGeometry& chart, double x, double y) {
  if (!editing_) return false;
  const auto dot = dotAt(chart, x, y);
  if (dot) {
    if (*dot == 0) return false;
    corners_.erase(corners_.begin() + static_cast<std::ptrdiff_t>(*dot - 1));
    return true;
  }
  // The new corner goes to the end, between the last one and the first in the closed outline, so
  // the order of taps shapes the envelope. The band is taken off x because pixelToCoordinate()
  // counts from the plotting area.
  corners_.push_back(chart.pixelToCoordinate(x - WnbChartGeometry::kAxisBand, y));
  return true;
}

Wnb WnbEditor::sheetToSave() {
  sheet_.points = Wnb::getPointsAsString(corners_);
  return sheet_;
}

std::optional<std::string> WnbEditor::remove() {
  auto name = std::move(selected_);
  // A moved-from optional still holds a value, so it has to be reset to mean no selection.
  // Clearing editing_ lets the next load() take effect; until then the deleted sheet's contents
  // stay in place.
  selected_.reset();
  editing_ = false;
  return name;
}

}  // namespace brenmoor
