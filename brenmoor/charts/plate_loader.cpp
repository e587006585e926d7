/*
 * Loads one plate in stages: look up the airport, find the picture's path, then read and decode
 * the file on a worker thread. The picture's EXIF comment passes through readUserComment,
 * userCommentText and parseGeoReference to become the plate's position numbers. loadPlate runs on
 * the main thread and checks after every wait whether the loader still exists and whether a newer
 * load has begun. Only the load that passes the last check writes the public fields, and it bumps
 * the counter after them.
 */
#include "brenmoor/charts/plate_loader.h"

#include <cmath>
#include <exiv2/exiv2.hpp>
#include <fstream>
#include <iterator>
#include <mutex>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/core/path_utils.h"
#include "platform/async/worker.h"
#include "platform/image/picture_decode.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

constexpr char kUserCommentKey[] = "Exif.Photo.UserComment";
constexpr std::size_t kCharsetPrefix = 8;

PixbufPtr adopt(GdkPixbuf* p) {
  return PixbufPtr(p, [](GdkPixbuf* q) {
    // A shared_ptr built from a null pointer with its own deleter still calls that deleter, so
    // null has to be tolerated here.
    if (q) g_object_unref(q);
  });
}

std::optional<std::string> readFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

PixbufPtr decode(const std::string& bytes) {
  return platform::image::decodePixbuf(bytes, {PlateLoader::kMaxPlateSide, PlateLoader::kMaxPlateSide});
}

bool isBlankPrefix(std::string_view prefix) {
  for (char c : prefix) {
    if (c != 0 && c != ' ') return false;
  }
  return true;
}

std::optional<double> number(std::string_view part) {
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  auto v = platform::text::parseDouble(part);
  // An infinity or NaN that parses is refused as well, since it would spoil every position
  // computed from it.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

// The result of one read, handed from the worker thread to the waiting load. geoReference stays
// empty for a placeholder or an unusable comment.
struct PlateLoader::Picture {
  std::shared_ptr<const std::string> bytes;
  PixbufPtr image;
  std::optional<std::vector<double>> geoReference;
};

PlateLoader::PlateLoader(std::string dataDir, std::string placeholderPath)
    : PlateLoader(
          std::move(dataDir), std::move(placeholderPath),
          [](std::string airport) -> platform::Task<std::shared_ptr<Destination>> {
            // The lambda captures nothing, so the coroutine needs only its own parameter, which
            // lives in its frame, and not the lambda object.
            co_return co_await data::MainDatabaseHelper::instance().findAirport(std::move(airport));
          },
          [](std::string dataDir, std::string airport, std::string plate) {
            return PathUtils::getPlatePath(std::move(dataDir), std::move(airport), std::move(plate));
          }) {}

PlateLoader::PlateLoader(std::string dataDir, std::string placeholderPath, AirportLookup airports, PathLookup paths)
    : dataDir_(std::move(dataDir)),
      placeholderPath_(std::move(placeholderPath)),
      airports_(std::move(airports)),
      paths_(std::move(paths)) {}

std::string PlateLoader::userCommentText(std::string_view raw) {
  if (raw.size() <= kCharsetPrefix) return "";
  std::string printable;
  for (char c : raw.substr(0, kCharsetPrefix)) {
    // The casts to unsigned matter where char is signed: bytes from 128 up would otherwise compare
    // as negative.
    if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127) {
      printable.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
  }
  std::string_view body = raw;
  // Without a recognised prefix the whole text is kept, so a comment written straight as
  // "100|-120|-72|43" does not lose its first eight characters.
  if (printable == "ASCII" || printable == "UNICODE" || printable == "JIS" || isBlankPrefix(raw.substr(0, kCharsetPrefix))) {
    body = raw.substr(kCharsetPrefix);
  }
  std::string text;
  for (char c : body) {
    // Dropping zero bytes also reduces digits stored as two bytes each to plain ones, which
    // parseGeoReference can read.
    if (static_cast<unsigned char>(c) >= 32) text.push_back(c);
  }
  auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Returns the bytes with their character-code prefix still on; userCommentText removes it. A
// comment of size zero comes back as an empty string, not as none.
std::optional<std::string> PlateLoader::readUserComment(const std::string& bytes) {
  static std::once_flag quiet;
  // The Exiv2 log level is global to the process, and this code runs on worker threads, so it is
  // set just once.
  std::call_once(quiet, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
  try {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
    if (!image.get()) return std::nullopt;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    auto it = exif.findKey(Exiv2::ExifKey(kUserCommentKey));
    if (it == exif.end()) return std::nullopt;
    std::string raw(it->size(), '\0');
    if (!raw.empty()) it->copy(reinterpret_cast<Exiv2::byte*>(raw.data()), Exiv2::invalidByteOrder);
    return raw;
  } catch (const std::exception&) {
    platform::log::exception("reading the plate's picture data", std::current_exception());
    return std::nullopt;
  }
}

std::optional<std::vector<double>> PlateLoader::parseGeoReference(std::string_view comment) {
  std::vector<double> numbers;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = comment.find('|', start);
    // Takes the part up to the next bar, or the rest of the text when there is none. One bad part
    // rejects the whole comment.
    auto v = number(comment.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (!v) return std::nullopt;
    numbers.push_back(*v);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (numbers.size() == 4) {
    if (numbers[0] == 0 || numbers[1] == 0) return std::nullopt;  // no scale: every point on one pixel
  } else if (numbers.size() == 6) {
    // This is a*d - b*c. At zero the map squeezes the plate onto a line or a point and cannot be
    // inverted. Finite but huge factors can still overflow, hence the second test.
    const double det = numbers[0] * numbers[3] - numbers[1] * numbers[2];
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return numbers;
}

// Runs on a worker thread, so it is static and works only on its arguments, never on the loader's
// fields.
PlateLoader::Picture PlateLoader::readPicture(const std::string& path, const std::string& placeholderPath) {
  Picture picture;
  auto bytes = readFile(path);
  PixbufPtr image = bytes ? decode(*bytes) : nullptr;
  if (!image) {
    // No file, no folder, bytes that are no picture, or a picture too large to hold: the black
    // placeholder, never referenced.
    if (bytes) {
      platform::log::warning("plate " + path + " is not shown: not a picture, or larger than the limit");
    } else {
      platform::log::debug("plate " + path + " cannot be read");
    }
    bytes = readFile(placeholderPath);
    image = bytes ? decode(*bytes) : nullptr;
    if (!image) {
      // Even the placeholder failed: empty bytes and a single opaque black pixel stand in, so that
      // plateBytes still points to a string.
      bytes = std::string();
      image = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 1));
      gdk_pixbuf_fill(image.get(), 0x000000ff);
    }
  } else if (auto raw = readUserComment(*bytes)) {
    std::string text = userCommentText(*raw);
    if (!text.empty()) picture.geoReference = parseGeoReference(text);
  }
  // Dereferencing is valid on every path: an image was decoded from these bytes, or they were set
  // to an empty string above.
  picture.bytes = std::make_shared<const std::string>(std::move(*bytes));
  picture.image = std::move(image);
  return picture;
}

platform::Task<void> PlateLoader::loadPlate(std::string airport, std::string plate) {
  // Starts a new generation, which makes the watches of all earlier loads no longer current.
  auto latest = alive_.next();
  struct Run {
    // A static function with parameters by value: the coroutine frame holds its own copies, so
    // they survive each wait. self is a bare pointer and may be used after a wait only once latest
    // has been tested.
    static platform::Task<void> go(PlateLoader* self, platform::Liveness::Watch latest, std::string airport,
                                   std::string plate) {
      auto destination = co_await self->airports_(airport);
      if (!latest) co_return;  // the loader is gone
      // An overtaken load finishes with the newest one. If that one is overtaken in turn, it waits
      // for its own successor, so the chain ends at the last load.
      if (!latest.current()) co_return co_await *self->newest_;
      std::string path = co_await self->paths_(self->dataDir_, airport, plate);
      if (!latest) co_return;
      if (!latest.current()) co_return co_await *self->newest_;
      // Built outside the co_await expression: g++ 12 destroys a lambda's captures twice there.
      auto job = [path, placeholder = self->placeholderPath_] { return readPicture(path, placeholder); };
      auto reading = platform::WorkerPool::shared().run(std::move(job));
      Picture picture = co_await reading;
      if (!latest) co_return;
      if (!latest.current()) co_return co_await *self->newest_;

      std::optional<Coordinate> topLeft;
      std::optional<Coordinate> bottomRight;
      if (picture.geoReference && picture.geoReference->size() == 4) {
        const auto& g = *picture.geoReference;
        const double width = gdk_pixbuf_get_width(picture.image.get());
        const double height = gdk_pixbuf_get_height(picture.image.get());
        topLeft = Coordinate{g[3], g[2]};
        // The lower right pixel put back through the four-number formula; parseGeoReference has
        // ruled out zero divisors. With 100|-120|-72|43 and a picture of 500 by 600 pixels,
        // latitude is 43 + 600 / -120 = 38 and longitude -72 + 500 / 100 = -67. A six-number plate
        // gets no corners.
        bottomRight = Coordinate{g[3] + height / g[1], g[2] + width / g[0]};
      }
      // There is no wait between the last check and the bump, so no other main-thread code sees
      // fields of two different plates mixed. Keep it that way when adding a field.
      self->plateAirportDestination = std::move(destination);
      self->plateBytes = std::move(picture.bytes);
      self->plateImage = std::move(picture.image);  // the previous picture goes with its last holder
      self->plateGeoReference = std::move(picture.geoReference);
      self->plateTopLeft = topLeft;
      self->plateBottomRight = bottomRight;
      self->plateNotifier.bump();
    }
  };
  platform::Task<void> task = Run::go(this, latest, std::move(airport), std::move(plate));
  // Kept so that a load overtaken by this one has something to wait for.
  newest_ = task;
  return task;
}

}  // namespace brenmoor
