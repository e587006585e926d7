#pragma once
// Destination: every point the system names, stores, plans to, searches for or shows, and its kinds.
//
// Destinations are shared by reference (std::shared_ptr) between search results, the recent list,
// route entries and screens; two destinations are the same only when they are the same object. The
// kinds add fields only. Main thread only: the constructor starts the magnetic-variation lookup,
// which fills `geoVariation` from a later dispatch of the main loop (readers take unset as 0).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/db/database.h"

namespace brenmoor {

// The navigation-log figures of the leg that ends at a destination; defined with the leg computation.
class DestinationCalculations;
class AppSettings;

class Destination {
 public:
  static constexpr std::string_view kTypeGps = "GPS";
  static constexpr std::string_view kTypeAirway = "Airway";
  static constexpr std::string_view kTypeProcedure = "Procedure";
  // Length of the coordinate text of toSexagesimal.
  static constexpr std::size_t kSexagesimalLength = 17;

  // Sets the four fields and starts the variation lookup.
  Destination(std::string locationID, std::string type, std::string facilityName, Coordinate coordinate);
  // A copy has the same fields; it starts its own variation lookup when the variation is still unset.
  Destination(const Destination& other);
  Destination& operator=(const Destination& other);
  virtual ~Destination();

  std::string locationID;
  std::string type;
  std::string facilityName;
  Coordinate coordinate;
  std::optional<double> elevation;     // feet; airports and navaids only
  std::optional<double> geoVariation;  // degrees, east positive; unset until the lookup answers
  std::optional<std::string> secondaryName;
  std::shared_ptr<DestinationCalculations> calculations;

  // The variation, 0 while unset.
  double variationOrZero() const { return geoVariation.value_or(0); }

  // Type predicates: exact, case-sensitive comparisons with the database's type texts.
  static bool isAirport(std::string_view type);
  static bool isNav(std::string_view type);
  static bool isFix(std::string_view type);
  static bool isGps(std::string_view type);
  static bool isAirway(std::string_view type);
  static bool isProcedure(std::string_view type);

  // Row form: "LocationID", "FacilityName", "Type" (text), "ARPLatitude", "ARPLongitude" (real).
  // fromMap throws RowValueError when a key is missing or of another kind.
  static std::shared_ptr<Destination> fromMap(const platform::db::Row& row);
  platform::db::Row toMap() const;

  // A "GPS" point named by its coordinate text (identifier and facility name).
  static std::shared_ptr<Destination> fromLatLng(const Coordinate& coordinate);

  // "DDDMMSSH,DDDMMSSH", 17 characters, every part truncated: 38.5, -97.25 -> "0383000N,0971500W".
  static std::string toSexagesimal(const Coordinate& coordinate);
  // Degrees unpadded, "/" between: 38.5, -97.25 -> "383000N/971500W".
  static std::string toSexagesimalLmfs(const Coordinate& coordinate);
  // The first coordinate text anywhere in `text` whose parts are in range (degrees up to 90 and 180,
  // minutes and seconds up to 59); nullopt when there is none.
  static std::optional<Coordinate> tryParseSexagesimal(std::string_view text);
  // tryParseSexagesimal, or 0, 0 when the text holds no coordinate text.
  static Coordinate parseFromSexagesimalFullOrPartial(std::string_view text);

  // Asks the address search service whose host `settings` hold for the typed address; the
  // coordinate of the first answer, or nullopt on any failure (settings not loaded, no server set or
  // its address refused, no connection, not JSON, an empty list, no "lat"/"lon"). The settings are
  // read before this returns.
  static platform::Task<std::optional<Coordinate>> findGpsCoordinateFromAddressLookup(std::string address,
                                                                                      const AppSettings& settings);
  // The same against a checked base address ("https://host"); the empty text gives nullopt.
  static platform::Task<std::optional<Coordinate>> findGpsCoordinateFromAddressLookup(std::string address,
                                                                                      std::string baseAddress);

 private:
  void startVariationLookup();
  // Ends with the object, and moves on at each assignment, so a variation answer that comes after
  // either is dropped.
  platform::Liveness alive_;
};

using DestinationPtr = std::shared_ptr<Destination>;
using DestinationList = std::vector<DestinationPtr>;

class AirportDestination : public Destination {
 public:
  using Destination::Destination;

  platform::db::Rows frequencies;  // rows of airportfreq
  platform::db::Rows runways;      // rows of airportrunways
  platform::db::Rows awos;         // rows of awos
  std::string unicom;
  std::string ctaf;

  // An airports row with its three row lists, stored unchanged. Elevation from "ARPElevation" text;
  // 0 when missing, not text or not a number.
  static std::shared_ptr<AirportDestination> fromMap(const platform::db::Row& row, platform::db::Rows frequencies,
                                                     platform::db::Rows runways, platform::db::Rows awos);
};

class NavDestination : public Destination {
 public:
  using Destination::Destination;

  std::string navClass;

  // A nav row; "Hiwas" must be present as text (or NULL). Elevation from "Elevation" text, else 0.
  static std::shared_ptr<NavDestination> fromMap(const platform::db::Row& row);
};

class FixDestination : public Destination {
 public:
  using Destination::Destination;

  static std::shared_ptr<FixDestination> fromMap(const platform::db::Row& row);
};

class AirwayDestination : public Destination {
 public:
  using Destination::Destination;

  DestinationList points;

  // The airway's rows ("name", "Latitude", "Longitude") in sequence order; at least one, else throws
  // RowValueError.
  static std::shared_ptr<AirwayDestination> fromMap(const std::string& name, const platform::db::Rows& rows);
};

class ProcedureDestination : public Destination {
 public:
  using Destination::Destination;

  DestinationList points;

  // The procedure's resolved rows ("fix_identifier", "Latitude", "Longitude") in sequence order; at
  // least one, else throws RowValueError.
  static std::shared_ptr<ProcedureDestination> fromMap(const std::string& name, const platform::db::Rows& rows);
};

class GpsDestination : public Destination {
 public:
  using Destination::Destination;
};

}  // namespace brenmoor
