/*
 * Holds the route as a list of waypoints and derives everything else from it. Edits change
 * `waypoints` and end in _update(true), which expands airways and procedures again; a new position
 * or a new current entry needs only _update(false). _update() splits the expanded destinations
 * into passed, current and next, works out legs, totals and path lines, and then bumps `change`.
 * Lookups that finish later test alive_ before touching the route. Saved plans, typed text and
 * route finder answers are turned into routes one waypoint at a time through addWaypoint().
 */
#include "brenmoor/plan/plan_route.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/destination/airway.h"
#include "brenmoor/destination/destination_factory.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/plan/route_finder.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

using platform::Task;

// The whole-degree cell whose magnetic variation the navigation database gives for a point (halves
// away from zero).
std::pair<int, int> variationCell(const Coordinate& c) {
  // A point at 47.4, -122.5 falls in cell (47, -123).
  return {static_cast<int>(std::lround(c.latitude)), static_cast<int>(std::lround(c.longitude))};
}

// The sum of known figures; unknown as soon as one is.
void addKnown(std::optional<double>& sum, const std::optional<double>& value) {
  // Once unknown, the sum stays unknown: 10, none, 5 gives none, not 15.
  if (sum && value) {
    *sum += *value;
  } else {
    sum.reset();
  }
}

// A row value of a saved plan's JSON element; none for a kind no destination field has.
std::optional<platform::db::Value> rowValue(const nlohmann::json& v) {
  // JSON null is a value of its own here, so its key still enters the row; a boolean, array or
  // object gives none and the caller leaves the key out.
  if (v.is_string()) return platform::db::Value(v.get<std::string>());
  if (v.is_number_float()) return platform::db::Value(v.get<double>());
  if (v.is_number_integer()) return platform::db::Value(v.get<std::int64_t>());
  if (v.is_null()) return platform::db::Value(std::monostate{});
  return std::nullopt;
}

}  // namespace

DestinationList PlanRoute::storedDestinations(const std::string& text) {
  // With exceptions switched off, text that is not JSON gives a discarded value, which is no array
  // and so ends in the same error as JSON of another kind.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_array()) throw std::runtime_error("a saved route is not a JSON array");
  DestinationList out;
  out.reserve(json.size());
  for (const auto& element : json) {
    if (!element.is_object()) throw std::runtime_error("a saved route entry is not an object");
    platform::db::Row row;
    // Other keys are ignored. A missing one is simply not put into the row, and fromMap() decides
    // whether the destination can do without it.
    for (const char* key : {"LocationID", "FacilityName", "Type", "ARPLatitude", "ARPLongitude"}) {
      const auto it = element.find(key);
      if (it == element.end()) continue;
      if (auto value = rowValue(*it)) row.emplace(key, std::move(*value));
    }
    out.push_back(Destination::fromMap(row));  // throws RowValueError for a missing or wrong field
  }
  return out;
}

PlanRoute::PlanRoute(std::string name, Sources sources) : name(std::move(name)), sources_(std::move(sources)) {}

// A leg and the destination it ends at hold each other; without this the destinations would
// outlive the route.
PlanRoute::~PlanRoute() { dropFigures(); }

// --- helpers ---

void PlanRoute::recordRecent(const WaypointPtr& waypoint) const {
  if (!sources_.recordRecent || !waypoint || !waypoint->destination()) return;
  sources_.recordRecent(*waypoint->destination());
}

int PlanRoute::indexOf(const WaypointPtr& waypoint) const {
  if (!waypoint) return -1;
  // Compares pointers, not contents: two entries for the same place are told apart, and an entry
  // listed twice gives its first index.
  const auto it = std::find(waypoints.begin(), waypoints.end(), waypoint);
  return it == waypoints.end() ? -1 : static_cast<int>(it - waypoints.begin());
}

// Null when the current waypoint is no longer in the list, even though currentWaypoint may still
// point at it.
WaypointPtr PlanRoute::current() const { return indexOf(currentWaypoint) >= 0 ? currentWaypoint : nullptr; }

std::optional<GeoPosition> PlanRoute::position() const {
  if (!sources_.position) return std::nullopt;
  return sources_.position();
}

// Drops the passage as well, since it watches the point flown to until now. Nothing is recomputed
// here: legs, totals and lines stay as they were until the next _update().
void PlanRoute::_setCurrent(WaypointPtr waypoint) {
  currentWaypoint = std::move(waypoint);
  passage.reset();
}

DestinationPtr PlanRoute::aircraftPoint(const GeoPosition& at) {
  const Coordinate here = at.coordinate();
  auto point = Destination::fromLatLng(here);
  // Like every destination the point looks its variation up in the background, but it is new every
  // second and so would always be worked out before the answer arrives (as 0). The route keeps the
  // variation of the cell the aircraft is in and gives it to each new point.
  const auto cell = variationCell(here);
  if (aircraftVariation_ && aircraftVariation_->first == cell) {
    point->geoVariation = aircraftVariation_->second;
  } else if (aircraftCellPending_ != cell) {
    // Remembers the cell last asked for, so the lookup is not repeated for each new position while
    // the answer is pending.
    aircraftCellPending_ = cell;
    auto alive = alive_.watch();
    auto lookup = data::MainDatabaseHelper::instance().getGeoInfo(here);
    lookup.onDone([this, alive, lookup, cell] {
      // If the aircraft went from cell (47, -122) to (48, -122) before the answer came, the
      // pending cell has changed and the late answer for the first one is dropped.
      if (!alive || aircraftCellPending_ != cell) return;
      aircraftCellPending_.reset();
      // Kept as the cell's variation when the lookup fails too, so that a failure is not followed
      // by a new lookup at each position.
      double variation = 0;
      if (lookup.failed()) {
        platform::log::exception("variation at the aircraft", lookup.error(), true);
      } else {
        variation = lookup.get().second;
      }
      aircraftVariation_ = {cell, variation};
      _update(false);  // the leg being flown, worked out again with it
    });
  }
  return point;
}

// --- recomputation ---

DestinationList PlanRoute::_expand(const std::vector<WaypointPtr>& entries) {
  // An airway or procedure counts with its expanded points only. A, an airway of three points and
  // B give five destinations; an airway that could not be expanded adds none.
  DestinationList out;
  for (const auto& w : entries) {
    if (w->isAirwayOrProcedure()) {
      out.insert(out.end(), w->expansion.begin(), w->expansion.end());
    } else {
      out.push_back(w->destination());
    }
  }
  return out;
}

void PlanRoute::_connect(DestinationList& passed, DestinationList& current, DestinationList& next) {
  // Joins the three lines without gaps. Passed A, B, current C and next D, E become A, B, then B,
  // C, then C, D, E. The order matters: `next` takes the last point of `current`.
  if (!passed.empty()) current.insert(current.begin(), passed.back());
  if (!current.empty()) next.insert(next.begin(), current.back());
}

void PlanRoute::_airwayAdjust(std::size_t index) {
  Waypoint& w = *waypoints[index];
  // Cleared before any test, so an airway that has lost a neighbour does not keep points from its
  // former place in the route. Progress along it also starts again at the first point.
  w.expansionIndex = 0;
  w.expansion.clear();
  if (index == 0 || index + 1 >= waypoints.size()) return;  // an airway needs an entry on each side
  const auto airway = std::dynamic_pointer_cast<AirwayDestination>(w.enteredDestination);
  if (!airway) {
    platform::log::debug("airway entry " + w.enteredDestination->locationID + " has no points to expand");
    return;
  }
  DestinationList points =
      Airway::find(waypoints[index - 1]->destination(), *airway, waypoints[index + 1]->destination());
  if (points.empty()) {
    platform::log::debug("airway " + airway->locationID + ": its neighbours in the route do not lie on it");
    return;
  }
  w.expansion = std::move(points);
}

void PlanRoute::_procedureAdjust(Waypoint& w) {
  w.expansionIndex = 0;
  w.expansion.clear();
  const auto procedure = std::dynamic_pointer_cast<ProcedureDestination>(w.enteredDestination);
  if (!procedure) {
    platform::log::debug("procedure entry " + w.enteredDestination->locationID + " has no points to expand");
    return;
  }
  DestinationList points;
  points.reserve(procedure->points.size());
  for (const auto& p : procedure->points) {
    // New objects are made at every expansion, so a pointer to a procedure point taken before an
    // edit no longer matches afterwards. Each point carries the procedure's id, with its own id in
    // secondaryName.
    auto d = std::make_shared<Destination>(procedure->locationID, p->type, p->facilityName, p->coordinate);
    d->secondaryName = p->locationID;
    points.push_back(std::move(d));
  }
  w.expansion = std::move(points);
}

void PlanRoute::dropFigures() {
  for (const auto& [destination, leg] : figures_) {
    // Destinations can be shared with another route, as after copyFrom(), and may by now carry
    // that route's figures; only a leg made here is removed. The raw pointer serves for this
    // comparison alone.
    if (destination->calculations.get() == leg) destination->calculations.reset();
  }
  figures_.clear();
}

void PlanRoute::_legs(const DestinationPtr& currentDestination, const std::optional<GeoPosition>& at) {
  // A leg's record holds the destination it ends at (and the one it starts from): the figures this
  // route gave go before new ones are made, so a destination that left the route keeps no cycle.
  dropFigures();
  if (allDestinations.empty()) return;
  // No leg ends at the first destination, so it must not keep figures from elsewhere.
  allDestinations.front()->calculations.reset();
  DestinationPtr aircraft;
  // The figures of a leg are stored at its end: for A, B, C, B holds A to B and C holds B to C.
  for (std::size_t i = 0; i + 1 < allDestinations.size(); ++i) {
    const DestinationPtr& start = allDestinations[i];
    const DestinationPtr& end = allDestinations[i + 1];
    const Wind wind = sources_.winds ? sources_.winds(start->coordinate, fore, altitude) : Wind{};
    DestinationPtr from = start;
    // The leg being flown is measured from the aircraft, not from the previous point, so its
    // distance and time are what remains.
    if (end == currentDestination && at) {
      if (!aircraft) aircraft = aircraftPoint(*at);
      from = aircraft;
    }
    const double tas = sources_.trueAirspeed ? sources_.trueAirspeed() : kDefaultTrueAirspeed;
    const double burn = sources_.fuelBurn ? sources_.fuelBurn() : kDefaultFuelBurn;
    auto leg = std::make_shared<DestinationCalculations>(from, end, tas, burn, wind.speed, wind.direction, altitude);
    leg->calculateTo();
    // Must come before the move below, after which leg.get() would be null. A leg whose
    // calculation throws is not recorded, and the legs before it stay.
    figures_.emplace_back(end, leg.get());
    end->calculations = std::move(leg);
  }
}

// Expects `next` as _connect() leaves it, with the current destination in front, so the sums
// include the leg being flown.
void PlanRoute::_totals(const DestinationList& next, const DestinationPtr& currentDestination) {
  if (next.empty()) {
    totals.reset();
    return;
  }
  int n = 0;
  double distance = 0;
  std::optional<double> time = 0.0, fuel = 0.0, groundSpeed = 0.0;
  for (const auto& d : next) {
    if (!d->calculations) continue;
    ++n;
    distance += d->calculations->distance;
    addKnown(time, d->calculations->time);
    addKnown(fuel, d->calculations->fuel);
    addKnown(groundSpeed, d->calculations->groundSpeed);
  }
  // Without any leg worked out no totals are created, but existing ones are overwritten with zero
  // sums.
  if (!totals) {
    if (n == 0) return;
    totals.emplace(nullptr, nullptr, 0, 0, std::nullopt, std::nullopt, altitude);
  }
  totals->distance = distance;
  totals->time = time;
  totals->fuel = fuel;
  // A plain mean, not weighted by leg length: 100 and 120 give 110 however long each leg is. One
  // unknown speed leaves the mean unknown.
  if (n > 0 && groundSpeed) *groundSpeed /= n;  // the mean of the legs ahead
  totals->groundSpeed = groundSpeed;
  totals->magneticHeading =
      currentDestination->calculations ? currentDestination->calculations->magneticHeading : std::optional(0.0);
}

std::vector<Coordinate> PlanRoute::_makePathPoints(const DestinationList& destinations, bool fine) {
  std::vector<Coordinate> out;
  // A line needs two ends, so a single destination gives an empty path.
  if (destinations.size() < 2) return out;
  const GeoCalculations& geo = GeoCalculations::instance();
  for (std::size_t i = 0; i + 1 < destinations.size(); ++i) {
    const auto points = geo.findPoints(destinations[i]->coordinate, destinations[i + 1]->coordinate,
                                       fine ? kFineStep : GeoCalculations::kDefaultStep);
    out.insert(out.end(), points.begin(), points.end());
  }
  return out;
}

double PlanRoute::_quickDistance(const Coordinate& a, const Coordinate& b) {
  const double dLat = a.latitude - b.latitude;
  const double dLon = a.longitude - b.longitude;
  return platform::text::parseDouble(platform::text::toFixed(dLat * dLat + dLon * dLon, 5), true).value_or(0);
}

void PlanRoute::update() { _update(false); }

void PlanRoute::_update(bool reexpand) {
  if (waypoints.empty()) {
    pathPassed = {};
    pathCurrent = {};
    pathNext = {};
    pathNextFine = {};
    allDestinations = {};
    nextDestinations = {};
    totals.reset();
    currentWaypoint.reset();
    dropFigures();
    change.bump();
    return;
  }
  // After the current entry has been removed, or in a new route, flying starts at the first entry.
  // The code below relies on a current entry being in the list.
  if (!current()) currentWaypoint = waypoints.front();

  // Skipped for mere position updates, because expanding sets expansionIndex back to 0 and would
  // lose the progress along an airway.
  if (reexpand) {
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
      const DestinationPtr d = waypoints[i]->destination();
      if (Destination::isAirway(d->type)) {
        _airwayAdjust(i);
      } else if (Destination::isProcedure(d->type)) {
        _procedureAdjust(*waypoints[i]);
      }
    }
  }

  const auto k = static_cast<std::size_t>(indexOf(currentWaypoint));
  const auto split = waypoints.begin() + static_cast<std::ptrdiff_t>(k);
  DestinationList passed = _expand(std::vector<WaypointPtr>(waypoints.begin(), split));
  DestinationList next = _expand(std::vector<WaypointPtr>(split + 1, waypoints.end()));
  DestinationList current;
  // A current airway or procedure is itself divided: its points already flown close the passed
  // list and those still to come open the next list.
  if (currentWaypoint->isAirwayOrProcedure()) {
    const DestinationList before = currentWaypoint->getDestinationsPassed();
    passed.insert(passed.end(), before.begin(), before.end());
    const DestinationList after = currentWaypoint->getDestinationsNext();
    next.insert(next.begin(), after.begin(), after.end());
    current = currentWaypoint->getDestinationsCurrent();
  } else {
    current = {currentWaypoint->destination()};
  }

  // Copied before _connect() adds the shared end points, which would otherwise appear twice here
  // and give legs from a point to itself.
  allDestinations = passed;
  allDestinations.insert(allDestinations.end(), current.begin(), current.end());
  allDestinations.insert(allDestinations.end(), next.begin(), next.end());
  nextDestinations = next;

  const DestinationPtr currentDestination = currentWaypoint->destination();
  const auto at = position();
  try {
    _legs(currentDestination, at);
  } catch (const GeodesyError& e) {
    platform::log::debug(std::string("route legs not worked out: ") + e.what());
  }

  // Made anew after each reset, for the point now flown to.
  if (!passage) passage.emplace(currentDestination->coordinate);
  if (at && passage->update(at->coordinate())) {
    // Runs a complete nested update for the next point, so the rest of this one is left out; its
    // lists describe the point just passed.
    advance();
    // A step inside an airway does not go through _setCurrent(), so the passage of the point just
    // left is dropped here.
    passage.reset();
    return;
  }

  // From here on `next` begins with the current destination, as _totals() needs, while
  // nextDestinations above was stored without it.
  _connect(passed, current, next);
  _totals(next, currentDestination);
  try {
    pathPassed = _makePathPoints(passed);
    pathNext = _makePathPoints(next);
    pathCurrent = _makePathPoints(current);
    pathNextFine = _makePathPoints(next, true);
  } catch (const GeodesyError& e) {
    platform::log::debug(std::string("route lines not drawn: ") + e.what());
    // All four lines are cleared together, so that new lines are not shown beside old ones.
    pathPassed = {};
    pathNext = {};
    pathCurrent = {};
    pathNextFine = {};
  }
  // Comes last, so that whoever reacts to the change reads lists, legs and lines of the same
  // update.
  change.bump();
}

// --- editing ---

void PlanRoute::addWaypoint(WaypointPtr waypoint) {
  if (!waypoint || !waypoint->enteredDestination) return;
  recordRecent(waypoint);
  waypoints.push_back(std::move(waypoint));
  _update(true);
}

void PlanRoute::addDirectTo(WaypointPtr waypoint) {
  if (!waypoint || !waypoint->enteredDestination) return;
  addWaypoint(waypoint);
  // addWaypoint() has already updated with the former current entry, so a second update is needed
  // after the switch.
  _setCurrent(waypoint);
  _update(true);
}

void PlanRoute::insertWaypoint(WaypointPtr waypoint) {
  if (!waypoint || !waypoint->enteredDestination) return;
  recordRecent(waypoint);
  // An airway or procedure is appended, not placed by distance.
  if (waypoint->isAirwayOrProcedure() || waypoints.empty()) {
    waypoints.push_back(std::move(waypoint));
    _update(true);
    return;
  }
  const Coordinate p = waypoint->destination()->coordinate;
  double best = std::numeric_limits<double>::infinity();
  std::size_t bestLeg = 0;
  try {
    for (std::size_t i = 0; i + 1 < waypoints.size(); ++i) {
      for (const Coordinate& c : _makePathPoints({waypoints[i]->destination(), waypoints[i + 1]->destination()}, true)) {
        const double d = _quickDistance(c, p);
        // A strict comparison, so the earlier of two equally near legs wins.
        if (d < best) {
          best = d;
          bestLeg = i;
        }
      }
    }
  } catch (const GeodesyError& e) {
    platform::log::debug(std::string("insertion by legs not possible, appended: ") + e.what());
    best = 0;  // below both ends: appended
  }
  const double dFirst = _quickDistance(waypoints.front()->destination()->coordinate, p);
  const double dLast = _quickDistance(waypoints.back()->destination()->coordinate, p);
  // For entries at (0, 0) and (0, 10), a point at (0, -1) has dFirst 1 and no nearer path point,
  // so it goes in front; (0, 11) has dLast 1 and is appended; (1, 5) is about 1 from the leg but
  // 26 from both ends and goes between them. With a single entry there is no leg, `best` stays
  // infinite and the new point goes in front.
  if (best >= dFirst) {
    waypoints.insert(waypoints.begin(), std::move(waypoint));
  } else if (best >= dLast) {
    waypoints.push_back(std::move(waypoint));
  } else {
    // The leg with index i runs from entry i to entry i + 1, so the new entry takes index i + 1.
    waypoints.insert(waypoints.begin() + static_cast<std::ptrdiff_t>(bestLeg + 1), std::move(waypoint));
  }
  _setCurrent(waypoints.front());
  _update(true);
}

WaypointPtr PlanRoute::removeWaypointAt(int index) {
  if (index < 0 || index >= length()) return nullptr;
  WaypointPtr removed = waypoints[static_cast<std::size_t>(index)];
  waypoints.erase(waypoints.begin() + index);
  // Left empty for _update(), which then picks the first entry.
  if (removed == currentWaypoint) currentWaypoint.reset();
  passage.reset();
  _update(true);
  return removed;
}

void PlanRoute::moveWaypoint(int from, int to) {
  if (from < 0 || from >= length() || to < 0 || to >= length()) return;
  WaypointPtr moved = waypoints[static_cast<std::size_t>(from)];
  waypoints.erase(waypoints.begin() + from);
  // `to` counts in the list without the moved entry: moving 0 to 2 in A, B, C, D gives B, C, A, D.
  // The last index therefore puts it at the end.
  waypoints.insert(waypoints.begin() + to, std::move(moved));
  _update(true);
}

void PlanRoute::setCurrentWaypoint(int index) {
  // An index out of range keeps the current entry, but the update below still runs.
  if (index >= 0 && index < length()) _setCurrent(waypoints[static_cast<std::size_t>(index)]);
  _update(false);
}

void PlanRoute::setCurrentWaypointFromDestination(const DestinationPtr& destination) {
  if (!destination) return;
  for (const auto& w : waypoints) {
    if (w->isAirwayOrProcedure()) {
      // Looks for the same object, not an equal place. The point's index becomes the progress
      // along the airway, so its earlier points count as passed.
      const auto it = std::find(w->expansion.begin(), w->expansion.end(), destination);
      if (it == w->expansion.end()) continue;
      w->expansionIndex = static_cast<int>(it - w->expansion.begin());
      _setCurrent(w);
      return;
    }
    if (w->destination() == destination) {
      _setCurrent(w);
      return;
    }
  }
}

void PlanRoute::setCurrentWaypointFromDestinationIndex(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= allDestinations.size()) return;
  setCurrentWaypointFromDestination(allDestinations[static_cast<std::size_t>(index)]);
}

DestinationPtr PlanRoute::replaceableAt(int index) const {
  // The index counts expanded destinations, not waypoints: after A and an airway of three points,
  // B has index 4 here but is waypoint 2.
  if (index < 0 || static_cast<std::size_t>(index) >= allDestinations.size()) return nullptr;
  const DestinationPtr& d = allDestinations[static_cast<std::size_t>(index)];
  if (!d || Destination::isAirway(d->type) || Destination::isProcedure(d->type)) return nullptr;
  return d;
}

void PlanRoute::replaceEntries(const DestinationPtr& old, const DestinationPtr& replacement, bool firstOnly) {
  bool replaced = false;
  for (auto& w : waypoints) {
    if (w->destination() != old) continue;
    // The entry gets a new Waypoint instead of a changed one, as another route may share the old
    // object.
    w = std::make_shared<Waypoint>(replacement);
    replaced = true;
    if (firstOnly) break;
  }
  if (!replaced) return;
  // The replaced entry may have been the current one, so flying starts again from the front.
  _setCurrent(waypoints.front());
  _update(true);
}

void PlanRoute::replaceDestination(int index, Coordinate c) {
  const DestinationPtr d = replaceableAt(index);
  if (!d) return;
  replaceEntries(d, Destination::fromLatLng(c), false);
}

void PlanRoute::replaceDestinationFromDb(int index, Coordinate c) {
  if (!replaceableAt(index)) return;
  auto alive = alive_.watch();
  auto found = data::MainDatabaseHelper::instance().findNear(c, 0.0001);
  found.onDone([this, alive, found, index, c] {
    if (!alive) return;
    DestinationPtr first;
    if (found.failed()) {
      platform::log::exception("looking up the moved route point", found.error(), true);
    } else if (!found.get().empty()) {
      first = found.get().front();
    }
    // A failed lookup and an empty one end alike: the route gets a plain point at the given
    // coordinate.
    if (!first) first = data::MainDatabaseHelper::gpsPoint(c);
    if (!Destination::isAirport(first->type)) {
      // The index is resolved again after the wait, since the route may have changed; if it no
      // longer names a replaceable destination, nothing happens.
      if (const DestinationPtr old = replaceableAt(index)) replaceEntries(old, first, true);
      return;
    }
    // An airport needs a second read to be had in full. If that fails or finds nothing, the old
    // point stays in the route.
    auto airport = data::MainDatabaseHelper::instance().findAirport(first->locationID, first->coordinate);
    airport.onDone([this, alive, airport, index] {
      if (!alive) return;
      if (airport.failed()) {
        platform::log::exception("reading the airport at the moved route point", airport.error(), true);
        return;
      }
      const DestinationPtr full = airport.get();
      if (!full) {
        platform::log::debug("the airport for the dragged point cannot be read in full; the route stays");
        return;
      }
      if (const DestinationPtr old = replaceableAt(index)) replaceEntries(old, full, false);
    });
  });
}

void PlanRoute::advance() {
  const WaypointPtr w = current();
  if (!w) return;
  // With three points and expansionIndex 1 this steps to 2; the next call finds no further point
  // and moves to the entry after the airway. At the end of the last entry nothing moves.
  if (w->isAirwayOrProcedure() && w->expansionIndex + 1 < static_cast<int>(w->expansion.size())) {
    ++w->expansionIndex;
  } else if (const int k = indexOf(w); k + 1 < length()) {
    _setCurrent(waypoints[static_cast<std::size_t>(k + 1)]);
  }
  update();
}

// --- reading ---

std::vector<Coordinate> PlanRoute::getPathFromLocation(const GeoPosition& at) const {
  const WaypointPtr w = current();
  if (!w) return {};
  return GeoCalculations::instance().findPoints(at.coordinate(), w->destination()->coordinate);
}

WaypointPtr PlanRoute::getLastWaypoint() const {
  const int k = indexOf(currentWaypoint);
  // The entry before the current one, not the end of the list; null when the current entry is the
  // first or is missing.
  if (k <= 0) return nullptr;
  return waypoints[static_cast<std::size_t>(k - 1)];
}

bool PlanRoute::isCurrent(int index) const {
  return index >= 0 && index < length() && waypoints[static_cast<std::size_t>(index)] == currentWaypoint;
}

// --- saved plans, text forms, the route finder ---

platform::db::Row PlanRoute::toMap(const std::string& planName) const {
  nlohmann::ordered_json route = nlohmann::ordered_json::array();
  for (const auto& w : waypoints) {
    const DestinationPtr d = w->destination();
    // These keys must stay in step with the ones storedDestinations() reads.
    route.push_back(nlohmann::ordered_json{{"LocationID", d->locationID},
                                           {"FacilityName", d->facilityName},
                                           {"Type", d->type},
                                           {"ARPLatitude", d->coordinate.latitude},
                                           {"ARPLongitude", d->coordinate.longitude}});
  }
  // Bytes that are not valid UTF-8 are replaced in the text; by default dump() would throw on
  // them.
  return {{"name", planName},
          {"route", route.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)}};
}

// The arguments are taken by value because the coroutine still uses them after it has been
// suspended.
Task<std::shared_ptr<PlanRoute>> PlanRoute::fromMap(platform::db::Row row, bool reverse, Sources sources) {
  const auto planName = platform::db::asText(row, "name");
  const auto text = platform::db::asText(row, "route");
  if (!planName || !text) throw std::runtime_error("a saved plan row without its name or route text");
  DestinationList stored = storedDestinations(*text);
  // Reversed before the entries are made, so each airway is expanded between its neighbours in the
  // new order.
  if (reverse) std::reverse(stored.begin(), stored.end());

  auto route = std::make_shared<PlanRoute>(*planName, std::move(sources));
  for (const auto& d : stored) {
    auto made = DestinationFactory::make(d);
    // Awaited one at a time, which keeps the stored order.
    route->addWaypoint(Waypoint(co_await made));
  }
  co_return route;
}

void PlanRoute::copyFrom(const PlanRoute& other) {
  name = other.name;
  // With no current entry, the first one copied becomes current, whatever was current in `other`.
  _setCurrent(nullptr);
  // Taken first: a route copied into itself keeps its entries.
  const std::vector<WaypointPtr> entries = other.waypoints;
  waypoints.clear();
  // The Waypoint objects are shared with `other`, not cloned.
  for (const auto& w : entries) addWaypoint(w);
  if (entries.empty()) _update(true);  // the emptied route's lists go too
}

std::string PlanRoute::toString() const {
  std::string out;
  for (const auto& w : waypoints) {
    if (!out.empty()) out += ' ';
    out += w->destination()->locationID;
  }
  return out;
}

std::vector<std::string> PlanRoute::words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t blank = std::min(text.find(' ', start), text.size());
    // Runs of blanks give no empty words: "A  B " gives A and B. Only the blank separates; a tab
    // stays inside its word.
    if (blank > start) out.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return out;
}

Task<std::shared_ptr<PlanRoute>> PlanRoute::fromLine(std::string text, Sources sources) {
  auto route = std::make_shared<PlanRoute>(kNewPlan, std::move(sources));
  auto& db = data::MainDatabaseHelper::instance();
  for (const std::string& word : words(text)) {
    auto search = db.findDestinations(word, true);
    const DestinationList found = co_await search;
    if (found.empty()) {
      // An unknown word is left out and the rest of the line is still read.
      platform::log::debug("route text: nothing is named " + word);
      continue;
    }
    // The first match is taken when several places share the name.
    auto made = DestinationFactory::make(found.front());
    route->addWaypoint(Waypoint(co_await made));
  }
  co_return route;
}

Task<std::shared_ptr<PlanRoute>> PlanRoute::fromPreferred(std::string text, std::string lowestAltitude,
                                                          std::string highestAltitude, RouteFinder finder,
                                                          Sources sources) {
  auto route = std::make_shared<PlanRoute>(kNewPlan, std::move(sources));
  const auto airports = words(text);
  if (airports.size() < 2) {
    platform::log::debug("route finder: a departure and a destination are needed");
    co_return route;
  }
  // Only the first two words count; any further ones are ignored.
  auto asking = finder.findRoute(airports[0], airports[1], std::move(lowestAltitude), std::move(highestAltitude));
  const RouteFinder::Answer answer = co_await asking;
  if (!answer.failure.empty()) platform::log::debug("route finder: " + answer.failure);
  // `sources` was moved into `route` above, so it is fetched back from there. After a failure the
  // points the answer holds, if any, are still used.
  auto made = fromPoints(answer.points, route->sources());
  std::shared_ptr<PlanRoute> result = co_await made;
  co_return result;
}

Task<std::shared_ptr<PlanRoute>> PlanRoute::fromPoints(std::vector<Coordinate> points, Sources sources) {
  auto route = std::make_shared<PlanRoute>(kNewPlan, std::move(sources));
  auto& db = data::MainDatabaseHelper::instance();
  for (const Coordinate& point : points) {
    auto lookup = db.findDestinationByCoordinates(point);
    route->addWaypoint(Waypoint(co_await lookup));
  }
  co_return route;
}

}  // namespace brenmoor
