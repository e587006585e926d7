/*
 * Runs PlateLoader against real PNG files in a temporary data folder and checks the fields it
 * publishes. A Fixture supplies the airport and path lookups, and the tests run each load on the
 * test run loop until its task is done. The notifier's value serves as a count of the plates put
 * on show, so it tells a finished load from an overtaken one. The overlap tests hold airport
 * answers back to choose the order in which loads go on.
 */
#include "brenmoor/charts/plate_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <fstream>

#include "platform/async/testing/run_loop.h"
#include "tests/brenmoor/charts/plate_files.h"
#include "tests/platform/image/picture_files.h"

using namespace brenmoor;
using platform::testing::runTask;

namespace {

namespace fs = std::filesystem;
using platetest::ascii;
using platetest::writePng;

// A folder that lives as long as the object. The process id keeps parallel test runs apart, and
// the counter gives each Fixture in a table-driven test its own folder.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = fs::temp_directory_path() / ("core3-plate-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // Process ids are reused, so a run that ended early may have left a folder of the same name.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes a user comment with the UNICODE prefix, each character followed by a zero byte: "1|"
// becomes 31 00 7C 00 after the eight prefix bytes. This is right only for ASCII text. The
// explicit length keeps the prefix's closing zero, which a plain C string would lose.
std::string ucs2le(const std::string& text) {
  std::string out("UNICODE\0", 8);
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// A loader over a temporary data folder whose airport and path lookups answer at once (the airport
// "KOKC" is known) unless a test holds them back.
struct Fixture {
  // Members are built in the order declared, and the loader's arguments read the folder and the
  // placeholder, so both must stand before it.
  TempDir dir;
  fs::path placeholder = fs::path(BRENMOOR_SOURCE_DIR) / "assets/images/black.png";
  // An entry here makes the lookup of that airport wait until the test completes it. The entry
  // must exist before loadPlate is called, or the lookup answers at once.
  std::map<std::string, platform::Completer<std::shared_ptr<Destination>>> heldAirports;

  // The airport lookup captures this Fixture's address, so a Fixture must stay where it was built.
  PlateLoader loader{dir.path().string(), placeholder.string(),
                     [this](std::string airport) -> platform::Task<std::shared_ptr<Destination>> {
                       // find() rather than a subscript, which would add an entry and so hold back
                       // every airport.
                       auto held = heldAirports.find(airport);
                       if (held != heldAirports.end()) return held->second.task();
                       std::shared_ptr<Destination> d;
                       if (airport == "KOKC" || airport == "KSLOW") {
                         d = std::make_shared<Destination>(airport, "AIRPORT", "Will Rogers", Coordinate{35.39, -97.6});
                       }
                       // Any other airport gives a null destination, which the loader has to
                       // accept as an answer.
                       return platform::Task<std::shared_ptr<Destination>>::ready(d);
                     },
                     [](std::string dataDir, std::string airport, std::string plate) {
                       return platform::Task<std::string>::ready(
                           (fs::path(dataDir) / "plates" / airport / (plate + ".png")).string());
                     }};

  // Must build the same path as the loader's path lookup above, or the files the tests write would
  // not be found.
  fs::path plate(const std::string& airport, const std::string& name) const {
    return dir.path() / "plates" / airport / (name + ".png");
  }
};

}  // namespace

// Four or six finite numbers make a geo-reference, but only four give corners. A map that cannot
// be inverted is refused: "1|2|2|4|5|6" has the determinant 1 x 4 - 2 x 2 = 0. A refused comment
// leaves the picture and airport in place and only the geo-reference empty.
TEST(PlateLoader, GeoReferenceFromTheUserComment) {
  struct Case {
    const char* name;
    std::optional<std::string> comment;
    std::optional<std::vector<double>> geo;
    bool corners;
  } cases[] = {
      {"no EXIF", std::nullopt, std::nullopt, false},
      {"four numbers", ascii("100|-100|-97|38"), std::vector<double>{100, -100, -97, 38}, true},
      {"six numbers", ascii("1|2|3|4|5|6"), std::vector<double>{1, 2, 3, 4, 5, 6}, false},
      {"five numbers", ascii("1|2|3|4|5"), std::nullopt, false},
      {"text", ascii("geo-referenced by hand"), std::nullopt, false},
      {"a part that is text", ascii("100|-100|west|38"), std::nullopt, false},
      {"UNICODE prefix, UCS-2 text", ucs2le("100|-100|-97|38"), std::vector<double>{100, -100, -97, 38}, true},
      {"blank prefix, blanks around", std::string(8, '\0') + "  100|-100|-97|38 \n", std::vector<double>{100, -100, -97, 38}, true},
      {"zero scale", ascii("0|-100|-97|38"), std::nullopt, false},
      {"zero vertical scale", ascii("100|0|-97|38"), std::nullopt, false},
      {"degenerate affine map", ascii("1|2|2|4|5|6"), std::nullopt, false},
      {"non-finite number", ascii("1e999|-100|-97|38"), std::nullopt, false},
      {"comment of eight bytes", std::string("ASCII\0\0\0", 8), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new loader for each case, so the notifier is expected at 1 each time and nothing carries
    // over from the case before.
    Fixture f;
    writePng(f.plate("KOKC", "ILS RWY 17L"), 200, 100, c.comment);
    runTask(f.loader.loadPlate("KOKC", "ILS RWY 17L"));
    EXPECT_EQ(f.loader.plateNotifier.value(), 1);
    ASSERT_TRUE(f.loader.plateImage);
    EXPECT_EQ(gdk_pixbuf_get_width(f.loader.plateImage.get()), 200);
    ASSERT_TRUE(f.loader.plateAirportDestination);
    EXPECT_EQ(f.loader.plateAirportDestination->locationID, "KOKC");
    EXPECT_EQ(f.loader.plateGeoReference, c.geo);
    EXPECT_EQ(f.loader.plateTopLeft.has_value(), c.corners);
    EXPECT_EQ(f.loader.plateBottomRight.has_value(), c.corners);
    if (c.corners) {
      // 200 x 100 pixels at 100 pixels a degree from 38 N, 97 W.
      EXPECT_EQ(*f.loader.plateTopLeft, (Coordinate{38, -97}));
      // The far corner is pixel (200, 100): longitude -97 + 200 / 100 = -95 and latitude 38 + 100
      // / -100 = 37.
      EXPECT_EQ(*f.loader.plateBottomRight, (Coordinate{37, -95}));
    }
  }
}

TEST(PlateLoader, MissingPlateShowsThePlaceholder) {
  Fixture f;
  // An earlier geo-referenced plate: the load that follows replaces every field.
  writePng(f.plate("KOKC", "A"), 200, 100, ascii("100|-100|-97|38"));
  runTask(f.loader.loadPlate("KOKC", "A"));
  // Shows that there was a geo-reference to clear; without this the empty fields checked below
  // would prove little.
  ASSERT_TRUE(f.loader.plateGeoReference);

  // Both the airport and the file are unknown, yet the load still completes and notifies.
  runTask(f.loader.loadPlate("KXYZ", "ILS RWY 17L"));
  EXPECT_EQ(f.loader.plateNotifier.value(), 2);
  EXPECT_EQ(f.loader.plateAirportDestination, nullptr);
  EXPECT_FALSE(f.loader.plateGeoReference);
  EXPECT_FALSE(f.loader.plateTopLeft);
  EXPECT_FALSE(f.loader.plateBottomRight);
  ASSERT_TRUE(f.loader.plateImage);
  // The loader's bytes are compared with the placeholder file as stored, not with decoded pixels.
  std::ifstream in(f.placeholder, std::ios::binary);
  std::string black((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(f.loader.plateBytes);
  EXPECT_EQ(*f.loader.plateBytes, black);

  // Bytes that are no picture are not shown as one.
  fs::create_directories(f.plate("KOKC", "B").parent_path());
  // Unlike the missing plate, this file can be read and fails only at decoding.
  std::ofstream(f.plate("KOKC", "B")) << "not a png";
  runTask(f.loader.loadPlate("KOKC", "B"));
  EXPECT_EQ(f.loader.plateNotifier.value(), 3);
  EXPECT_EQ(*f.loader.plateBytes, black);
  EXPECT_FALSE(f.loader.plateGeoReference);
}

// Each side is limited on its own, so the table goes one pixel past the limit in width and in
// height separately. The last case shows why file size is no guide: 16000 x 16000 pixels at three
// bytes each decode to 768 MB.
TEST(PlateLoader, PicturesOverTheLimitShowThePlaceholder) {
  const int most = PlateLoader::kMaxPlateSide;
  struct Case {
    const char* name;
    int width, height;
    bool shown;
  } cases[] = {
      {"wide, at the limit", most, 10, true},
      {"tall, at the limit", 10, most, true},
      {"one column over", most + 1, 10, false},
      {"one row over", 10, most + 1, false},
      {"16000 x 16000 (31 KB on disk, 768 MB decoded)", 16000, 16000, false},
  };
  std::ifstream in(fs::path(BRENMOOR_SOURCE_DIR) / "assets/images/black.png", std::ios::binary);
  const std::string black((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const std::string bytes = picturetest::blackPng(c.width, c.height);
    fs::create_directories(f.plate("KOKC", "ILS RWY 17L").parent_path());
    std::ofstream(f.plate("KOKC", "ILS RWY 17L"), std::ios::binary) << bytes;
    runTask(f.loader.loadPlate("KOKC", "ILS RWY 17L"));
    EXPECT_EQ(f.loader.plateNotifier.value(), 1);
    ASSERT_TRUE(f.loader.plateImage);
    ASSERT_TRUE(f.loader.plateBytes);
    // 16 is the width expected of the placeholder, which differs from every width in the table.
    EXPECT_EQ(gdk_pixbuf_get_width(f.loader.plateImage.get()), c.shown ? c.width : 16);
    // Comparing to a flag checks both ways round and keeps whole pictures out of the failure
    // message. A shown plate keeps its file's exact bytes, a refused one has the placeholder's.
    EXPECT_EQ(*f.loader.plateBytes == bytes, c.shown);
    EXPECT_EQ(*f.loader.plateBytes == black, !c.shown);
    EXPECT_FALSE(f.loader.plateGeoReference);
  }
}

TEST(PlateLoader, OverlappingLoadsKeepTheNewest) {
  Fixture f;
  // The old plate differs from the new one in airport, width and geo-reference, and its six
  // numbers give no corners, so any field it overwrote would show.
  writePng(f.plate("KSLOW", "OLD"), 300, 300, ascii("1|2|3|4|5|6"), 0xff0000ff);
  writePng(f.plate("KOKC", "NEW"), 200, 100, ascii("100|-100|-97|38"));
  // The bare subscript adds an unanswered entry, which is enough to hold this airport back.
  f.heldAirports["KSLOW"];

  // The first load waits on its airport; the second starts later and finishes first.
  auto first = f.loader.loadPlate("KSLOW", "OLD");
  auto second = f.loader.loadPlate("KOKC", "NEW");
  runTask(second);
  EXPECT_FALSE(first.done());
  EXPECT_EQ(f.loader.plateNotifier.value(), 1);

  // Listening starts after the second load has notified, so anything counted here comes from the
  // overtaken one.
  int notified = 0;
  auto listener = f.loader.plateNotifier.addListener([&] { ++notified; });
  f.heldAirports["KSLOW"].complete(std::make_shared<Destination>("KSLOW", "AIRPORT", "Slow", Coordinate{1, 2}));
  runTask(first);
  platform::testing::runPending();  // whatever the overtaken load left behind has run

  // Nothing of the overtaken load reached the fields, and it told nobody.
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(f.loader.plateAirportDestination->locationID, "KOKC");
  EXPECT_EQ(gdk_pixbuf_get_width(f.loader.plateImage.get()), 200);
  EXPECT_EQ(f.loader.plateGeoReference, (std::vector<double>{100, -100, -97, 38}));
  EXPECT_EQ(*f.loader.plateBottomRight, (Coordinate{37, -95}));
}

// Here the overtaken load gets its airport first, while the newest is still waiting. A caller that
// awaits an overtaken load must not resume before the newest plate is in place.
TEST(PlateLoader, OvertakenLoadCompletesWithTheNewest) {
  Fixture f;
  writePng(f.plate("KOKC", "NEW"), 20, 10, std::nullopt);
  f.heldAirports["KSLOW"];
  f.heldAirports["KHELD"];
  auto first = f.loader.loadPlate("KSLOW", "OLD");
  auto second = f.loader.loadPlate("KHELD", "NEW");
  f.heldAirports["KSLOW"].complete(nullptr);
  platform::testing::runPending();  // the first load has gone on as far as it can
  // The overtaken load does not finish before the plate on screen is the newest one.
  EXPECT_FALSE(first.done());
  // Only the newest load was still held, so this answer lets both finish.
  f.heldAirports["KHELD"].complete(nullptr);
  runTask(first);
  EXPECT_TRUE(second.done());
  // Two loads, one notification: the overtaken one adds none of its own.
  EXPECT_EQ(f.loader.plateNotifier.value(), 1);
}

// The first eight bytes are the character-code prefix, so a comment of eight bytes or fewer has no
// text. Known prefixes match in either case and are dropped. After UNICODE, byte pairs become
// characters: six bytes give "1|2". Blanks and line ends around the text are trimmed.
TEST(PlateLoader, UserCommentText) {
  struct Case {
    std::string raw;
    const char* text;
  } cases[] = {
      {ascii("1|2|3|4"), "1|2|3|4"},
      {std::string("ascii\0\0\0", 8) + "1|2", "1|2"},
      {std::string("JIS\0\0\0\0\0", 8) + "x", "x"},
      {std::string("UNICODE\0", 8) + std::string("1\0|\0" "2\0", 6), "1|2"},
      {"12345678", ""},
      {"short", ""},
      {"OTHERSETabc", "OTHERSETabc"},  // an unknown prefix stays part of the text
      {ascii("  \t 1|2 \r\n"), "1|2"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlateLoader::userCommentText(c.raw), c.text) << c.raw;
}
