// The time picker in a real window under Xvfb: the start value, day and night by the sun times
// (also when day runs over midnight on the clock), confirm reporting the choice, and cancel and the
// window's close reporting nothing.

#include "platform/ui/time_picker.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <vector>

#include "tests/platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using platform::testing::runUntil;

class TimePickerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::initGtk(); }

  void SetUp() override {
    window_.set_default_size(400, 300);
    window_.show_all();
    ASSERT_TRUE(uitest::settle(window_));
  }

  std::unique_ptr<TimePicker> open(TimePicker::Options options) {
    // The first callback receives the time and the second just reports closing, so a picker that
    // closes while chosen_ stays empty was cancelled.
    auto picker = std::make_unique<TimePicker>(
        &window_, options, [this](ClockTime t) { chosen_ = t; }, [this] { ++closed_; });
    picker->present();
    // An ASSERT cannot stand here, because it returns without a value and this method has to
    // return the picker.
    EXPECT_TRUE(runUntil([&] { return uitest::onScreen(picker->confirmButton()); }));
    return picker;
  }

  Gtk::Window window_;
  std::optional<ClockTime> chosen_;
  // Counts over all pickers of one test, so a second one brings it to 2.
  int closed_ = 0;
};

TEST_F(TimePickerTest, ConfirmReportsTheChosenTime) {
  auto picker = open({.start = {14, 5}, .confirmText = "ACTIVATE"});
  EXPECT_EQ(picker->chosen(), (ClockTime{14, 5}));
  EXPECT_EQ(picker->confirmButton().get_label(), "ACTIVATE");
  // No sun times are given, so the picker's own defaults decide: 14:05 falls in the day and 21:40
  // in the night.
  EXPECT_EQ(picker->dayNightLabel().get_text(), "Day");
  picker->setChosen({21, 40});
  EXPECT_EQ(picker->dayNightLabel().get_text(), "Night");
  // The click goes to a point on the screen, so the button must have stopped moving before it is
  // aimed at.
  ASSERT_TRUE(uitest::placeSettled(picker->confirmButton()));
  ASSERT_TRUE(uitest::click(picker->confirmButton()));
  ASSERT_TRUE(runUntil([&] { return closed_ == 1; }));
  ASSERT_TRUE(chosen_);
  EXPECT_EQ(*chosen_, (ClockTime{21, 40}));
  EXPECT_FALSE(picker->get_visible());
}

TEST_F(TimePickerTest, CancelAndClosingReportNothing) {
  auto picker = open({.start = {8, 0}});
  ASSERT_TRUE(uitest::placeSettled(picker->cancelButton()));
  ASSERT_TRUE(uitest::click(picker->cancelButton()));
  ASSERT_TRUE(runUntil([&] { return closed_ == 1; }));
  EXPECT_FALSE(chosen_);

  auto again = open({.start = {8, 0}});
  // Stands in for the window's close button, which GTK reports with this response.
  again->response(Gtk::RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(runUntil([&] { return closed_ == 2; }));
  EXPECT_FALSE(chosen_);
}

TEST_F(TimePickerTest, DayAndNightBySunriseAndSunset) {
  struct Case {
    ClockTime sunrise, sunset, at;
    bool day;
  };
  // Sunrise itself counts as day and sunset as night: with 6:00 to 18:00, 6:00 and 17:59 are day,
  // 18:00 and 5:59 night. When sunrise is later on the clock than sunset, day runs over midnight:
  // with 20:00 to 4:00, 23:00 and 3:00 are day and 12:00 is night.
  const std::vector<Case> cases{
      {{6, 0}, {18, 0}, {6, 0}, true},    {{6, 0}, {18, 0}, {17, 59}, true}, {{6, 0}, {18, 0}, {18, 0}, false},
      {{6, 0}, {18, 0}, {5, 59}, false},  {{20, 0}, {4, 0}, {23, 0}, true},  {{20, 0}, {4, 0}, {3, 0}, true},
      {{20, 0}, {4, 0}, {12, 0}, false},
  };
  for (const Case& c : cases) {
    // The picker is never shown; isDay answers from the start value and the sun times alone, so
    // the callback can stay empty.
    TimePicker picker(&window_, {.start = c.at, .sunrise = c.sunrise, .sunset = c.sunset}, {});
    EXPECT_EQ(picker.isDay(), c.day) << c.at.hour << ":" << c.at.minute;
  }
}

}  // namespace
}  // namespace platform::ui
