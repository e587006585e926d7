// The aircraft profiles screen used as a pilot would: a profile typed in lower case and saved, a
// second one beside it, the choice between them, the help bubbles, and deleting both again.

#include "brenmoor/tools/aircraft_screen.h"

#include <gtest/gtest.h>

#include "tests/brenmoor/tools/tool_screen_support.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using platform::testing::runUntil;

class AircraftScreenTest : public tooltest::ToolScreenTest {
 protected:
  bool nextRead(AircraftScreen& s, int before) {
    return runUntil([&] { return s.readsDone() > before && s.contentShown(); });
  }

  bool swipeDelete(AircraftScreen& s) {
    const int before = s.readsDone();
    return tooltest::swipeAway(s.deleteControl(), [&] { return s.readsDone() > before && s.contentShown(); });
  }

  bool saved(AircraftScreen& s) {
    const int before = s.readsDone();
    return tooltest::tap(s.saveButton()) && nextRead(s, before);
  }
};

TEST_F(AircraftScreenTest, MakeChooseAndDeleteProfiles) {
  start();
  auto* s = openFromDrawer<AircraftScreen>("Aircraft");
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(nextRead(*s, 0));

  // No profile yet: the new profile's defaults and nothing to choose.
  EXPECT_EQ(s->entry("wake").get_text(), "LIGHT");
  EXPECT_EQ(s->entry("equipment").get_text(), "S");
  EXPECT_EQ(s->entry("surveillance").get_text(), "N");
  EXPECT_EQ(s->entry("tail").get_text(), "");
  EXPECT_FALSE(s->selector().get_visible());
  // Deleting then deletes nothing and clears the choice.
  ASSERT_TRUE(swipeDelete(*s));
  EXPECT_EQ(storage_->settings.getAircraft(), "");

  // The help bubble beside a field shows its text on a tap and goes on the next.
  InfoButton& help = s->info("wake");
  ASSERT_TRUE(tooltest::tap(help));
  ASSERT_TRUE(runUntil([&] { return help.showing(); }));
  EXPECT_EQ(help.text(), "Wake turbulence category, enter one of LIGHT, MEDIUM, or HEAVY.");
  uitest::key(window, GDK_KEY_Escape);
  ASSERT_TRUE(runUntil([&] { return !help.showing(); }));
  ASSERT_NE(dynamic_cast<AircraftScreen*>(app_->navigator().top()), nullptr) << "closing the bubble stays here";

  // Typed in lower case, stored in capitals.
  ASSERT_TRUE(type(s->entry("tail"), "n172ef"));
  ASSERT_TRUE(type(s->entry("type"), "c172"));
  ASSERT_TRUE(type(s->entry("pic"), "jane doe"));
  ASSERT_TRUE(saved(*s));
  EXPECT_EQ(storage_->settings.getAircraft(), "N172EF");
  EXPECT_EQ(s->entry("tail").get_text(), "N172EF");
  EXPECT_EQ(s->entry("pic").get_text(), "JANE DOE");
  EXPECT_TRUE(s->selector().get_visible());
  EXPECT_EQ(s->selector().get_active_text(), "N172EF");

  // Only the tail changed: a second profile beside the first, listed first.
  ASSERT_TRUE(type(s->entry("tail"), "N5432Q"));
  ASSERT_TRUE(saved(*s));
  EXPECT_EQ(s->selector().get_model()->children().size(), 2u);
  EXPECT_EQ(s->selector().get_active_text(), "N5432Q");
  EXPECT_EQ(s->entry("type").get_text(), "C172");

  // Typing and then choosing another profile drops what was typed.
  ASSERT_TRUE(type(s->entry("base"), "KBVY"));
  int before = s->readsDone();
  s->selector().choose(1);
  ASSERT_TRUE(nextRead(*s, before));
  EXPECT_EQ(s->entry("tail").get_text(), "N172EF");
  EXPECT_EQ(s->entry("base").get_text(), "");
  EXPECT_EQ(storage_->settings.getAircraft(), "N172EF");

  // Saving the same tail again leaves one row, with the new values.
  ASSERT_TRUE(type(s->entry("color"), "w/b"));
  ASSERT_TRUE(saved(*s));
  const auto rows = runTask(storage_->userDatabase().getAllAircraft(&Aircraft::fromMap));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].tail, "N172EF");
  EXPECT_EQ(rows[0].color, "W/B");

  // Reopened, the last saved profile is shown.
  ASSERT_TRUE(leave());
  s = openFromDrawer<AircraftScreen>("Aircraft");
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(nextRead(*s, 0));
  EXPECT_EQ(s->entry("color").get_text(), "W/B");

  // Deleting shows the newest remaining profile, then the defaults.
  ASSERT_TRUE(swipeDelete(*s));
  EXPECT_EQ(s->entry("tail").get_text(), "N5432Q");
  ASSERT_TRUE(swipeDelete(*s));
  EXPECT_EQ(s->entry("tail").get_text(), "");
  EXPECT_EQ(s->entry("wake").get_text(), "LIGHT");
  EXPECT_FALSE(s->selector().get_visible());
}

}  // namespace
}  // namespace brenmoor
