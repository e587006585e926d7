#pragma once
// Airport: what the screens show of an airport's rows: its frequency list, the threshold a procedure
// fix names, and the runway lines the map draws. MapRunway: the map geometry of one runway end.
//
// The frequency list and the diagram are views of the point-information screen; this is their data.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"
#include "platform/async/task.h"
#include "platform/db/database.h"

namespace brenmoor {

struct MapRunway {
  Coordinate start;  // first point of the extended centre line
  Coordinate end;    // far point; the map puts the runway label here
  std::string ident; // the runway end this line serves
  Coordinate base;   // 2 distance units abeam `end`, on the traffic-pattern side
  double heading = 0;  // degrees true, outwards: the reciprocal of the landing direction; not wrapped
  bool best = false;   // the end preferred for the reported surface wind (at most one of a list)
};

// One row of the frequency list: a label ("ATIS", "TWR", ...) and its entries joined with "\n".
struct FrequencyRow {
  std::string label;
  std::string text;
  bool operator==(const FrequencyRow&) const = default;
};

class Airport {
 public:
  // Width of the label column of the frequency list, logical pixels.
  static constexpr double kFrequencyLabelWidth = 64;
  // Centre-line geometry, in the user's distance unit.
  static constexpr double kLineOffset = 4;
  static constexpr double kBaseOffset = 2;
  static constexpr double kDefaultLengthFeet = 1000;

  // The surface wind direction (degrees, from) of the station's METAR, or nullopt; start-up wires it
  // to the METAR cache. Without a source no runway end is preferred.
  using WindDirectionSource = std::function<std::optional<double>(const std::string& station)>;
  static void setWindDirectionSource(WindDirectionSource source);

  // The rows ATIS, TWR, GND, CLNC, CTAF, UCOM, AUTO, each only when it has something to show.
  static std::vector<FrequencyRow> parseFrequencies(const AirportDestination& airport);

  // The threshold of the runway end that `fix` names ("RW27L" names 27L), matched against
  // "LEIdent" then "HEIdent" of each row; nullopt when the fix names none.
  static std::optional<Coordinate> runwayThreshold(const platform::db::Rows& runways, std::string_view fix);
  static platform::Task<std::optional<Coordinate>> findCoordinatesFromRunway(const AirportDestination& airport,
                                                                            std::string fix);

  // Two entries per usable runway row (the HE end's line, then the LE end's), the end preferred
  // for the METAR wind of the airport marked. Empty when no unit system is set yet.
  static std::vector<MapRunway> getRunwaysForMap(const AirportDestination& airport);
  // The same with the wind direction given.
  static std::vector<MapRunway> getRunwaysForMap(const AirportDestination& airport,
                                                 std::optional<double> windDirection);
};

}  // namespace brenmoor
