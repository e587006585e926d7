#pragma once
// The current plate: its airport, picture bytes, decoded picture and geo-reference, published through
// a counter. Storage owns one and forwards its plate load to it.
//
// Geo-reference: the picture's EXIF user comment, numbers separated by "|":
//   dx | dy | lon0 | lat0    pixels per degree of longitude and latitude (dy negative on a north-up
//                            plate, rows growing downwards) and the top-left corner:
//                            x = (lon - lon0) * dx, y = (lat - lat0) * dy
//   a | b | c | d | e | f    an affine map: x = (a*lon + c*lat + e) / 2, y = (b*lon + d*lat + f) / 2
// Any other count, a part that is not a decimal number, a zero or non-finite scale (dx, dy, or the
// affine map's determinant) or any non-finite number: no geo-reference.
//
// A plate picture is read with its size checked from its header first (see kMaxPlateSide).
//
// Loads are latest-wins: a load works in locals and commits every plate field at once, then bumps
// `plateNotifier`, only when no newer load has started; a load overtaken by a newer one completes
// when the newest has. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

// A decoded picture, released with its last holder.
using PixbufPtr = std::shared_ptr<GdkPixbuf>;

class PlateLoader {
 public:
  // The largest plate picture taken, on either side: real plates stay far below it (a picture of
  // this size takes 256 MB decoded). A larger one is shown as the placeholder.
  static constexpr int kMaxPlateSide = 8000;

  // Where the plate's airport and picture come from; the defaults ask the navigation database and
  // PathUtils::getPlatePath. Tests replace them.
  using AirportLookup = std::function<platform::Task<std::shared_ptr<Destination>>(std::string airport)>;
  using PathLookup = std::function<platform::Task<std::string>(std::string dataDir, std::string airport,
                                                                std::string plate)>;

  // `placeholderPath`: the packaged black picture shown when the plate's file cannot be read.
  PlateLoader(std::string dataDir, std::string placeholderPath);
  PlateLoader(std::string dataDir, std::string placeholderPath, AirportLookup airports, PathLookup paths);
  PlateLoader(const PlateLoader&) = delete;
  PlateLoader& operator=(const PlateLoader&) = delete;

  // Loads the named plate of the airport (the identifier of "key-current-plate-airport" and the plate
  // name without folder or extension). Completes once the newest load has committed.
  platform::Task<void> loadPlate(std::string airport, std::string plate);

  std::shared_ptr<Destination> plateAirportDestination;
  std::shared_ptr<const std::string> plateBytes;
  PixbufPtr plateImage;
  std::optional<Coordinate> plateTopLeft;
  std::optional<Coordinate> plateBottomRight;
  std::optional<std::vector<double>> plateGeoReference;
  platform::Counter plateNotifier;

  // The EXIF user comment's text as an EXIF reader gives it: an eight-byte character-code prefix
  // ("ASCII", "UNICODE", "JIS" or blank) removed, characters below 32 dropped, blanks trimmed; "" for
  // eight bytes or fewer.
  static std::string userCommentText(std::string_view raw);
  // The raw user comment of a picture's EXIF data; none when there is none or the bytes cannot be read.
  static std::optional<std::string> readUserComment(const std::string& bytes);
  // The four or six numbers of a comment; none when it is no usable geo-reference.
  static std::optional<std::vector<double>> parseGeoReference(std::string_view comment);

 private:
  struct Picture;
  static Picture readPicture(const std::string& path, const std::string& placeholderPath);

  std::string dataDir_;
  std::string placeholderPath_;
  AirportLookup airports_;
  PathLookup paths_;
  platform::Liveness alive_;  // a new generation for each load: the newest load wins
  std::optional<platform::Task<void>> newest_;
};

}  // namespace brenmoor
