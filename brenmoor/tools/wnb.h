#pragma once
// Weight and balance: a sheet of loading lines (description, weight, arm), the ranges of its chart's
// arm and weight axes and the corners of the centre-of-gravity envelope; the totals, the centre of
// gravity and the envelope test; and the editor state of the drawer's screen, which the screen only
// shows. Units are the user's own: nothing here converts, it multiplies and adds.
//
// Numbers in texts (corner texts, the fields, the JSON numbers) are the shortest text that reads back
// to the same real: "35.0", "1500.0", "0.0", "1e+21", "1.5e-7".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/data/row_map.h"

namespace brenmoor {

// One loading line; its moment is weight × arm.
struct WnbItem {
  std::string description;
  double weight = 0;
  double arm = 0;

  double moment() const { return weight * arm; }
  // {"description":…,"weight":…,"arm":…} in this order, no blanks.
  std::string toJson() const;
  // Such a text; anything else (the empty text, whole-number JSON values, other kinds) gives the
  // empty item.
  static WnbItem fromJson(std::string_view text);
  bool operator==(const WnbItem&) const = default;
};

// A place on the chart: arm horizontally, weight vertically.
struct WnbPoint {
  double arm = 0;
  double weight = 0;
  bool operator==(const WnbPoint&) const = default;
};

struct Wnb {
  static constexpr int kItemCount = 20;

  std::string name;
  std::string aircraft;            // stored with the row; always empty here
  std::vector<std::string> items;  // WnbItem texts, in order
  double minX = 30;
  double minY = 1500;
  double maxX = 50;
  double maxY = 3000;
  std::vector<std::string> points;  // envelope corners, "arm,weight"

  // "New", twenty empty lines, arm 30 to 50, weight 1500 to 3000, no corners.
  static Wnb empty();

  // name, aircraft, items and points as JSON lists of texts, the four bounds as reals.
  data::Row toMap() const;
  // Throws std::invalid_argument (or a JSON error) for a row that does not read so.
  static Wnb fromMap(const data::Row& row);

  // Each "x,y" as (arm x, weight y); a corner that does not read as two numbers is left out.
  static std::vector<WnbPoint> getPoints(const std::vector<std::string>& texts);
  static std::vector<std::string> getPointsAsString(const std::vector<WnbPoint>& points);

  bool operator==(const Wnb&) const = default;
};

struct WnbTotals {
  double weight = 0;
  double moment = 0;
  // (moment / weight, weight), or (0, 0) for no weight.
  WnbPoint centre;
};

// The totals of the lines, in order; lines that do not read count as empty.
WnbTotals wnbTotals(const std::vector<std::string>& items);

// Even-odd rule over the corners in order, closed back to the first. An edge counts when exactly one
// end lies above the point's weight and it passes that weight at a greater arm. Fewer than three
// corners: never inside.
bool wnbIsInside(const WnbPoint& point, const std::vector<WnbPoint>& corners);

// The four bound fields of the chart.
enum class WnbBound { ArmMax, ArmMin, WeightMax, WeightMin };

// The chart's geometry in a box of width × height: the plotting area is the box less kAxisBand at
// the left and at the bottom.
struct WnbChartGeometry {
  static constexpr double kAxisBand = 60;
  static constexpr double kTapSlop = 10;
  static constexpr double kCentreRadius = 6;
  static constexpr double kCornerRadius = 4;

  double width = 0;
  double height = 0;
  double minX = 0, maxX = 1, minY = 0, maxY = 1;

  double plotWidth() const { return width - kAxisBand; }
  double plotHeight() const { return height - kAxisBand; }
  // Box coordinates of a chart point, and chart coordinates of a place measured from the plotting
  // area's top left.
  double toBoxX(double arm) const;
  double toBoxY(double weight) const;
  WnbPoint pixelToCoordinate(double px, double py) const;
};

// The editor behind the screen: the selected name, the working sheet, the edit flag, the corners and
// the current point. Every change the user makes goes through here; the screen shows the result.
class WnbEditor {
 public:
  WnbEditor();

  const std::optional<std::string>& selectedName() const { return selected_; }
  const Wnb& sheet() const { return sheet_; }
  bool editing() const { return editing_; }
  const std::vector<WnbPoint>& corners() const { return corners_; }
  // The centre of gravity and total weight as last worked out (by totals()).
  const WnbPoint& current() const { return current_; }

  // A read list arrived (newest first) while `stored` is the stored selection. Nothing happens
  // while editing. An empty list gives the new sheet; else the stored name's sheet, the oldest for
  // an empty stored name, the newest for a name that matches none.
  void load(const std::vector<Wnb>& list, const std::string& stored);
  // The selector's choice; the caller stores it and rebuilds.
  void select(std::string name) { selected_ = std::move(name); }

  void setName(std::string name) { sheet_.name = std::move(name); }
  // Taken (true) when the text reads as a finite number that keeps the range strictly ordered.
  bool setBound(WnbBound bound, std::string_view text);
  double bound(WnbBound bound) const;

  // The lines; a change of weight or arm is taken only when the text reads as a finite number.
  WnbItem item(std::size_t index) const;
  void setDescription(std::size_t index, std::string text);
  bool setWeight(std::size_t index, std::string_view text);
  bool setArm(std::size_t index, std::string_view text);

  // Works the totals out and makes their centre the current point.
  WnbTotals totals();
  bool isInside() const { return wnbIsInside(current_, corners_); }

  // A tap-up on a chart of the given geometry at (x, y) in box coordinates, only while editing: a
  // corner's dot within its radius plus the slop removes that corner, the current point's dot does
  // nothing, anywhere else appends a corner there. True when the corners changed.
  bool tap(const WnbChartGeometry& chart, double x, double y);
  // The index in dot order (0 the current point, i the corner i − 1) of the first dot hit, or none.
  std::optional<std::size_t> dotAt(const WnbChartGeometry& chart, double x, double y) const;
  WnbChartGeometry geometry(double width, double height) const;

  // "Edit": editing starts. "Save": the sheet to store (its points from the corners); the caller
  // stores it, then calls saved().
  void startEditing() { editing_ = true; }
  Wnb sheetToSave();
  void saved() { editing_ = false; }
  // The delete: the name to delete (none when nothing is selected); the selection and the edit flag
  // are cleared.
  std::optional<std::string> remove();

 private:
  void take(const Wnb& sheet);
  void putItem(std::size_t index, const WnbItem& item);

  std::optional<std::string> selected_;
  Wnb sheet_;
  bool editing_ = false;
  std::vector<WnbPoint> corners_;
  WnbPoint current_;
};

}  // namespace brenmoor
