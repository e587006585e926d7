/*
 * Checks that sketches survive the trip to JSON text and back, and that note pictures are saved
 * under names made from the time. The picture test sets its clock by hand and writes to a
 * temporary folder. writeNotesPicture returns the time text, and notesFileName turns that text
 * into the name of the file, which is how a saved picture is found again.
 */
#include "brenmoor/tools/notes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "brenmoor/tools/sketch_json.h"
#include "platform/async/testing/run_loop.h"
#include "platform/time/date_time.h"

namespace brenmoor {
namespace {

using platform::ui::Sketch;

TEST(SketchJsonTest, StrokesRoundTripWithUnsignedColours) {
  Sketch s;
  s.lines.push_back({{{1.5, 2.25, 0.5}, {100, 200.75, 1}}, 0xFFF44336, 2});
  s.lines.push_back({{{0, 0, 0.5}}, 0x00000000, 10});
  const std::string json = sketchToJson(s);
  // The colour is written as an unsigned number: 0xFFF44336 is 4294198070, which as a signed
  // 32-bit value would be -769226.
  EXPECT_NE(json.find("\"color\":4294198070"), std::string::npos) << json;
  EXPECT_NE(json.find("\"color\":0"), std::string::npos) << json;
  EXPECT_EQ(sketchFromJson(json), s);
  EXPECT_EQ(sketchFromJson(sketchToJson(Sketch{})), Sketch{});

  struct Case {
    const char* json;
    std::uint32_t color;
    double pressure;
  };
  // A point without a pressure reads as 0.5. A negative colour is taken as its signed 32-bit form:
  // -769226 + 4294967296 = 4294198070, or 0xFFF44336.
  const Case cases[] = {
      {R"({"lines":[{"points":[{"x":1,"y":2}],"color":4278190080,"width":2}]})", 0xFF000000, 0.5},
      {R"({"lines":[{"points":[{"x":1,"y":2,"pressure":0.8}],"color":-769226,"width":2.0}]})", 0xFFF44336, 0.8},
  };
  for (const auto& c : cases) {
    const Sketch read = sketchFromJson(c.json);
    ASSERT_EQ(read.lines.size(), 1u) << c.json;
    EXPECT_EQ(read.lines[0].color, c.color) << c.json;
    EXPECT_EQ(read.lines[0].points[0].pressure, c.pressure) << c.json;
  }
  for (const char* bad : {"", "[]", "{}", R"({"lines":{}})", R"({"lines":[{"color":1,"width":2}]})",
                          R"({"lines":[{"points":[],"color":"red","width":2}]})",
                          R"({"lines":[{"points":[],"color":4294967296,"width":2}]})",
                          R"({"lines":[{"points":[],"color":1.5,"width":2}]})",
                          R"({"lines":[{"points":[{"x":"1","y":2}],"color":1,"width":2}]})"}) {
    EXPECT_ANY_THROW(sketchFromJson(bad)) << bad;
  }
}

// Time stands still until a test changes `ms`, so two saves in a row fall within the same
// millisecond.
class FixedClock final : public platform::Clock {
 public:
  std::int64_t nowMs() const override { return ms; }
  std::int64_t monotonicMs() const override { return 0; }
  std::int64_t ms = 0;
};

TEST(NotesFileTest, PicturesAreNamedByTheTimeAndNeverOverwritten) {
  ::setenv("TZ", "UTC", 1);
  FixedClock clock;
  clock.ms = platform::DateTime::fromUtcFields(2025, 3, 20, 14, 5, 33, 123)->ms();
  // The second argument supplies the three digits after the milliseconds, padded with zeros: 7
  // becomes 007.
  EXPECT_EQ(notesTimeText(clock.ms, 456), "2025-03-20T14:05:33.123456");
  EXPECT_EQ(notesFileName(notesTimeText(clock.ms, 7)), "notes_2025-03-20T14:05:33.123007.jpg");

  const auto dir = std::filesystem::temp_directory_path() / ("notes-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G'};
  const auto first = platform::testing::runTask(writeNotesPicture(dir.string(), png, clock));
  const auto second = platform::testing::runTask(writeNotesPicture(dir.string(), {1, 2}, clock));
  EXPECT_EQ(first, "2025-03-20T14:05:33.123000");
  EXPECT_EQ(second, "2025-03-20T14:05:33.123001") << "a save within the same millisecond gets a name of its own";
  std::ifstream in(dir / notesFileName(first), std::ios::binary);
  // The first picture still holds its own bytes after the second save.
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), png);
  EXPECT_ANY_THROW(platform::testing::runTask(writeNotesPicture((dir / "missing").string(), png, clock)));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brenmoor
