// The weight-and-balance screen used as a pilot would: opened from the drawer, a sheet typed in,
// its envelope placed by clicking the chart, saved, chosen and deleted again.

#include "brenmoor/tools/wnb_screen.h"

#include <gtest/gtest.h>

#include "platform/ui/paint_area.h"
#include "tests/brenmoor/tools/tool_screen_support.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using platform::testing::runUntil;
using tooltest::clickAt;

class WnbScreenTest : public tooltest::ToolScreenTest {
 protected:
  // Waits for the next read of the stored sheets after `before` to land, with no newer one pending.
  bool nextRead(WnbScreen& s, int before) {
    return runUntil([&] { return s.readsDone() > before && !s.reading(); });
  }
  // Lets the reads that earlier actions started land, then gives the count to wait beyond.
  int settled(WnbScreen& s) {
    runUntil([&] { return !s.reading(); });
    return s.readsDone();
  }

  // The chart's place of a chart point.
  std::pair<double, double> at(WnbScreen& s, double arm, double weight) {
    const auto g = s.editor().geometry(s.chart().get_allocated_width(), s.chart().get_allocated_height());
    return {g.toBoxX(arm), g.toBoxY(weight)};
  }

  // The colour the chart shows at a chart point.
  std::uint32_t colourAt(WnbScreen& s, double arm, double weight) {
    const auto [x, y] = at(s, arm, weight);
    return platform::ui::pixelAt(uitest::snapshot(s.chart()), static_cast<int>(x), static_cast<int>(y));
  }

  bool swipeDelete(WnbScreen& s) {
    const int before = settled(s);
    return tooltest::swipeAway(s.deleteControl(), [&] { return s.readsDone() > before && !s.reading(); });
  }
};

TEST_F(WnbScreenTest, MakeASheetPlaceItsEnvelopeSaveItAndDeleteIt) {
  start();
  auto* s = openFromDrawer<WnbScreen>("W&B");
  ASSERT_NE(s, nullptr) << "the drawer's entry opens the screen";
  ASSERT_TRUE(nextRead(*s, 0));

  // A first opening: the new sheet, nothing to choose.
  EXPECT_EQ(s->nameEntry().get_text(), "New");
  ASSERT_EQ(s->lineCount(), 20u);
  EXPECT_EQ(s->weightEntry(0).get_text(), "0.0");
  EXPECT_EQ(s->armEntry(19).get_text(), "0.0");
  EXPECT_EQ(s->momentLabel(7).get_text(), "0.0");
  EXPECT_EQ(s->boundEntry(WnbBound::ArmMin).get_text(), "30.0");
  EXPECT_EQ(s->boundEntry(WnbBound::ArmMax).get_text(), "50.0");
  EXPECT_EQ(s->boundEntry(WnbBound::WeightMin).get_text(), "1500.0");
  EXPECT_EQ(s->boundEntry(WnbBound::WeightMax).get_text(), "3000.0");
  EXPECT_EQ(s->totalWeight().get_text() + " " + s->totalArm().get_text() + " " + s->totalMoment().get_text(),
            "0.0 0.0 0");
  EXPECT_FALSE(s->selector().get_visible());
  EXPECT_EQ(s->editButton().get_label(), "Edit");
  EXPECT_FALSE(s->nameEntry().get_editable());

  // Clicks on the chart do nothing until Edit.
  ASSERT_TRUE(tooltest::reveal(s->chart()));
  auto [x0, y0] = at(*s, 35, 1500);
  ASSERT_TRUE(clickAt(s->chart(), x0, y0));
  EXPECT_TRUE(s->editor().corners().empty());

  ASSERT_TRUE(tooltest::tap(s->editButton()));
  EXPECT_EQ(s->editButton().get_label(), "Save");
  EXPECT_TRUE(s->nameEntry().get_editable());
  ASSERT_TRUE(type(s->nameEntry(), "C172"));
  ASSERT_TRUE(type(s->descriptionEntry(0), "Pilot"));
  ASSERT_TRUE(type(s->weightEntry(0), "170"));
  ASSERT_TRUE(type(s->armEntry(0), "37"));
  ASSERT_TRUE(type(s->weightEntry(1), "1500"));
  ASSERT_TRUE(type(s->armEntry(1), "40"));
  // Each keystroke of a range field is taken while it keeps the range ordered: of "60" the "6" is
  // taken, "60" (above the arm's maximum of 50) is not; Enter redraws with the range taken.
  ASSERT_TRUE(type(s->boundEntry(WnbBound::ArmMin), "60"));
  uitest::key(window, GDK_KEY_Return);
  EXPECT_EQ(s->boundEntry(WnbBound::ArmMin).get_text(), "6.0");
  ASSERT_TRUE(type(s->boundEntry(WnbBound::ArmMin), "30"));
  uitest::key(window, GDK_KEY_Return);
  EXPECT_EQ(s->boundEntry(WnbBound::ArmMin).get_text(), "30.0");

  for (auto [arm, weight] : {std::pair{35.0, 1500.0}, {45.0, 1500.0}, {45.0, 2500.0}, {35.0, 2500.0}}) {
    const auto [x, y] = at(*s, arm, weight);
    const std::size_t before = s->editor().corners().size();
    ASSERT_TRUE(clickAt(s->chart(), x, y));
    ASSERT_TRUE(runUntil([&] { return s->editor().corners().size() == before + 1; }));
    if (before == 1) {
      EXPECT_EQ(colourAt(*s, 66290.0 / 1670, 1670), WnbChartStyle::kOutside) << "two corners make no envelope";
    }
  }
  EXPECT_EQ(s->totalWeight().get_text(), "1670.0");
  EXPECT_EQ(s->totalArm().get_text(), "39.7");
  EXPECT_EQ(s->totalMoment().get_text(), "66290");
  EXPECT_EQ(s->momentLabel(1).get_text(), "60000.0");
  EXPECT_EQ(colourAt(*s, 66290.0 / 1670, 1670), WnbChartStyle::kInside) << "the centre of gravity is green";

  // A click on a corner's dot takes it away again; one on the centre's dot does nothing.
  {
    const auto [x, y] = at(*s, 35, 2500);
    ASSERT_TRUE(clickAt(s->chart(), x + 3, y));
    ASSERT_TRUE(runUntil([&] { return s->editor().corners().size() == 3; }));
    const auto [cx, cy] = at(*s, 66290.0 / 1670, 1670);
    ASSERT_TRUE(clickAt(s->chart(), cx, cy + 5));
    EXPECT_EQ(s->editor().corners().size(), 3u);
    ASSERT_TRUE(clickAt(s->chart(), x, y));
    ASSERT_TRUE(runUntil([&] { return s->editor().corners().size() == 4; }));
  }

  int before = settled(*s);
  ASSERT_TRUE(tooltest::tap(s->editButton()));
  ASSERT_TRUE(nextRead(*s, before));
  EXPECT_FALSE(s->editor().editing());
  EXPECT_EQ(storage_->settings.getWnb(), "C172");
  EXPECT_TRUE(s->selector().get_visible());
  EXPECT_EQ(s->selector().get_active_text(), "C172");

  // Reopened, the saved sheet is back with its envelope.
  ASSERT_TRUE(leave());
  s = openFromDrawer<WnbScreen>("W&B");
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(nextRead(*s, 0));
  EXPECT_EQ(s->nameEntry().get_text(), "C172");
  EXPECT_EQ(s->descriptionEntry(0).get_text(), "Pilot");
  EXPECT_EQ(s->editor().corners().size(), 4u);
  EXPECT_EQ(s->totalArm().get_text(), "39.7");
  EXPECT_EQ(colourAt(*s, 66290.0 / 1670, 1670), WnbChartStyle::kInside);

  // A changed name saves a second sheet, listed first.
  ASSERT_TRUE(tooltest::tap(s->editButton()));
  ASSERT_TRUE(type(s->nameEntry(), "PA28"));
  before = settled(*s);
  ASSERT_TRUE(tooltest::tap(s->editButton()));
  ASSERT_TRUE(nextRead(*s, before));
  EXPECT_EQ(s->selector().get_model()->children().size(), 2u);
  EXPECT_EQ(s->selector().get_active_text(), "PA28");
  before = settled(*s);
  s->selector().set_active(1);  // the user picks the older one
  EXPECT_EQ(s->nameEntry().get_text(), "C172") << "shown at once from the list read before";
  ASSERT_TRUE(nextRead(*s, before)) << "and again from the list read anew";
  EXPECT_EQ(s->nameEntry().get_text(), "C172");
  EXPECT_EQ(storage_->settings.getWnb(), "C172");

  // Deleting shows the oldest remaining sheet, then the new sheet when none is left.
  ASSERT_TRUE(swipeDelete(*s));
  EXPECT_EQ(s->nameEntry().get_text(), "PA28");
  EXPECT_EQ(storage_->settings.getWnb(), "");
  EXPECT_EQ(s->selector().get_model()->children().size(), 1u);
  ASSERT_TRUE(swipeDelete(*s));
  EXPECT_EQ(s->nameEntry().get_text(), "New");
  EXPECT_FALSE(s->selector().get_visible());
  EXPECT_TRUE(runTask(storage_->userDatabase().getAllWnb()).empty());
}

}  // namespace
}  // namespace brenmoor
