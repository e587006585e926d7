/*
 * Checks the Morse text of an identifier and the four strings that sum up a navaid as seen from
 * the user's own position. The summary builds on GeoCalculations, whose shared instance must have
 * its units set first.
 */
#include "brenmoor/destination/nav.h"

#include <gtest/gtest.h>

#include "brenmoor/geo/geo_calculations.h"

using brenmoor::Coordinate;
using brenmoor::GeoCalculations;
using brenmoor::Nav;
using brenmoor::NavDestination;

namespace {

// Codes are joined without gaps, lower case counts as upper case, and characters without a code
// are skipped. The 36 entries are 26 letters and ten digits.
TEST(NavMorse, CodesWithDotsAsDegreeSigns) {
  EXPECT_EQ(Nav::_morseMap.size(), 36u);
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"ab1", "\u00B0--\u00B0\u00B0\u00B0\u00B0----"},
      {"A-1", "\u00B0-\u00B0----"},
      {"SOS", "\u00B0\u00B0\u00B0---\u00B0\u00B0\u00B0"},
      {"BOS", "-\u00B0\u00B0\u00B0---\u00B0\u00B0\u00B0"},
      {"0 9", "---------\u00B0"},
      {"\u00E9", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Nav::_getMorseCodeFromString(c.text), c.expected) << c.text;
}

TEST(NavSummary, FourTexts) {
  GeoCalculations::instance().setUnits(std::make_shared<brenmoor::UnitConversion>("Maritime"));
  const Coordinate own{40, -100};
  const auto& geo = GeoCalculations::instance();
  NavDestination near("SLN", "VORTAC", "SALINA", geo.calculateOffset(own, 5, 47));
  near.navClass = "H-VORTACW";
  EXPECT_EQ(Nav::getVorLine(near, own, 0),
            (std::vector<std::string>{"SLN(H-VORTACW)", "SALINA", "005/047", "\u00B0\u00B0\u00B0\u00B0-\u00B0\u00B0-\u00B0"}));
  // East variation is subtracted for the magnetic bearing.
  EXPECT_EQ(Nav::getVorLine(near, own, 10)[2], "005/037");
  // The bearing wraps at 360: 47 + 320 = 367 becomes 007.
  EXPECT_EQ(Nav::getVorLine(near, own, -320)[2], "005/007");

  NavDestination far("FAR", "VOR", "FAR", geo.calculateOffset(own, 1234, 90));
  EXPECT_EQ(Nav::getVorLine(far, own, 0)[2].substr(0, 5), "1234/");  // not cut to 3 digits
  // With no class set, the brackets remain, empty.
  EXPECT_EQ(Nav::getVorLine(far, own, 0)[0], "FAR()");
}

}  // namespace
