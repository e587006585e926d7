#pragma once
// LongPressFuture: what the point information screen shows of one place, read from the navigation
// database: the place as its full kind, the four nearest VORs and the special-use airspace near it.
// Also the screen's texts and the choice of its tabs, which need no toolkit.
//
// A loader starts with a "GPS" placeholder at the place, no airspace and no VORs; getAll() fills it.
// Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/destination/destination.h"
#include "brenmoor/destination/saa.h"
#include "brenmoor/geo/coordinate.h"
#include "platform/async/task.h"

namespace brenmoor {

class LongPressFuture {
 public:
  explicit LongPressFuture(DestinationPtr source);

  DestinationPtr source;
  DestinationPtr destination;
  std::vector<Saa> saa;
  std::optional<std::vector<std::shared_ptr<NavDestination>>> vors;

  // Reads, one after the other, the place as its kind, the nearest VORs and the airspace near it;
  // finishes with the loader. A failing read fails the task.
  static platform::Task<std::shared_ptr<LongPressFuture>> getAll(std::shared_ptr<LongPressFuture> loader);
};

// The screen's tabs, in their fixed order.
enum class LongPressTab { main, ad, metar, notam, sua, wind, st };
inline constexpr std::array<const char*, 7> kLongPressTabNames = {"Main", "AD", "METAR", "NOTAM", "SUA", "Wind", "ST"};

// Which tabs have something to show for the place.
struct LongPressTabsIn {
  bool airport = false;
  bool metarOrTaf = false;
  bool winds = false;
  bool sounding = false;
  bool airspace = false;
};
std::array<bool, 7> longPressTabs(const LongPressTabsIn& in);

// The title: the place's name (its first 16 characters), its identifier in brackets, the distance
// from the aircraft to the place pressed (whole units) with where the aircraft lies as seen from it,
// and the elevation in whole feet when known: "BOSTON LOGAN INT (KBOS) 12 SW of; EL 19".
std::string longPressTitle(const Destination& shown, const Destination& pressed, const Coordinate& own,
                           double areaVariation);

}  // namespace brenmoor
