// The data overlays' rules without a display: colours of categories and hazards, the timing of a
// restriction's outline against a fixed now, and what makes the radar layer count as changed.

#include "brenmoor/map/map_overlays.h"

#include <gtest/gtest.h>

#include "brenmoor/weather/airsigmet.h"

namespace brenmoor::overlays {
namespace {

// Checks the overlay helpers through plain return values, so no canvas is needed. Colours and
// tooltip text are compared exactly, restriction phases are evaluated against a time passed in
// rather than the clock, and radar change detection is tested by comparing the values nexradShown
// returns for different image lists.
TEST(MapOverlaysTest, CategoryAndHazardColours) {
  struct Case {
    const char* text;
    std::uint32_t metar;
    std::uint32_t hazard;
  };
  // IFR is both a category and a hazard, with a different colour in each lookup. Text a lookup
  // does not know, including the empty string and lowercase "vfr", gives white as a category and
  // opaque black as a hazard.
  for (const Case& c : {Case{"VFR", 0xFF008F00, 0xFF000000}, Case{"MVFR", 0xFF0000FF, 0xFF000000},
                        Case{"IFR", 0xFFFF0000, 0xFFE040FB}, Case{"LIFR", 0xFF673AB7, 0xFF000000},
                        Case{"TURB", 0xFFFFFFFF, 0xFFFF6E40}, Case{"ICE", 0xFFFFFFFF, 0xFF448AFF},
                        Case{"MTN OBSCN", 0xFFFFFFFF, 0xFF69F0AE}, Case{"", 0xFFFFFFFF, 0xFF000000},
                        Case{"vfr", 0xFFFFFFFF, 0xFF000000}}) {
    EXPECT_EQ(metarCategoryColor(c.text), c.metar) << c.text;
    EXPECT_EQ(hazardColor(c.text), c.hazard) << c.text;
  }
}

TEST(MapOverlaysTest, AdvisoryTooltipTellsHowToShowTheOutline) {
  AirSigmet a;
  a.raw = "SIGMET TANGO 3/MOD;TURB";
  // Both the slash and the semicolon of the raw text become spaces before the hint line is added.
  EXPECT_EQ(airSigmetTooltip(a), "SIGMET TANGO 3 MOD TURB\n** Long press to show/hide the covered area **");
}

TEST(MapOverlaysTest, RestrictionTimingAgainstAFixedNow) {
  constexpr std::int64_t now = 1'800'000'000'000;
  constexpr std::int64_t hour = 3'600'000;
  struct Case {
    std::int64_t effective, expires;
    std::optional<std::uint32_t> colour;
  };
  // The interval is half-open: a start equal to now is already in effect, while an end equal to
  // now gives no colour, so no outline. The now + 1 rows pin each edge to one millisecond.
  for (const Case& c : {
           Case{now + 2 * hour, now + 5 * hour, kTfrUpcomingColor},  // takes effect in two hours
           Case{now + 1, now + hour, kTfrUpcomingColor},
           Case{now, now + hour, kTfrInEffectColor},  // starts now
           Case{now - hour, now + hour, kTfrInEffectColor},
           Case{now - hour, now + 1, kTfrInEffectColor},
           Case{now - hour, now, std::nullopt},  // ends now
           Case{now - 5 * hour, now - hour, std::nullopt},
       }) {
    Tfr t;
    t.msEffective = c.effective;
    t.msExpires = c.expires;
    EXPECT_EQ(tfrOutlineColor(t.phaseAt(now)), c.colour) << c.effective - now << " " << c.expires - now;
  }
  EXPECT_EQ(kTfrInEffectColor, 0x96FF0000u);
  EXPECT_EQ(kTfrUpcomingColor, 0x96FF6702u);
}

TEST(MapOverlaysTest, RadarLayerChangesWithAnyBlockOrTime) {
  const std::vector<std::uint32_t> bins(128, 0xFF00FF00);
  const NexradImage a(bins, 1000, true, 5000);
  const NexradImage b(bins, 1001, true, 5000);
  const NexradImage newer(bins, 1000, true, 6000);
  EXPECT_EQ(nexradShown({a, b}), nexradShown({a, b}));
  // Order counts: the same two blocks swapped compare as a change.
  EXPECT_NE(nexradShown({a, b}), nexradShown({b, a}));
  EXPECT_NE(nexradShown({a}), nexradShown({newer})) << "a block received again";
  EXPECT_NE(nexradShown({a}), nexradShown({a, b}));
  EXPECT_TRUE(nexradShown({}).empty());
}

}  // namespace
}  // namespace brenmoor::overlays
