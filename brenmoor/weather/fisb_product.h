#pragma once
// The FIS-B products of one ground-station uplink: the walk over its information frames, each
// product's header, and the kinds this program reads (generic text and NEXRAD blocks).
//
// Information frame (in the uplink's application data):
//   0 and top bit of 1   frame length L, 9 bits
//   low nibble of 1      frame type; 0 is a FIS-B product, others are stepped over
//   2 .. L+1             the frame's data
//
// Product header (bits, first bit highest):
//   1 flag A, 1 flag G, 1 flag P, 11 product id, 8 more when A, 20 more when G,
//   1 segmented, 2 time option T, [4 month, 5 day when T is 2 or 3], 5 hours, 6 minutes,
//   [6 seconds when T is 1 or 3]. The product's data starts at the next whole byte.
//
// Main thread only; nothing here keeps a reference to the uplink.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"

namespace brenmoor {

// Reads bytes most significant bit first; reading past the end throws std::out_of_range.
class BitInputStream {
 public:
  explicit BitInputStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  int readBit();
  std::uint32_t getBits(int n);
  // The index of the first byte no bit of which was read yet.
  std::size_t nextWholeByte() const { return (bitsRead_ + 7) / 8; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t bitsRead_ = 0;
};

class Product {
 public:
  static constexpr int kTextId = 413;
  static constexpr int kNexradRegionalId = 63;
  static constexpr int kNexradNationalId = 64;

  Product(int id, std::int64_t timeMs, std::vector<std::uint8_t> data, Coordinate groundStation)
      : id(id), timeMs(timeMs), data(std::move(data)), groundStation(groundStation) {}
  virtual ~Product() = default;
  Product(const Product&) = delete;
  Product& operator=(const Product&) = delete;

  // Decodes `data`; throws for data the kind cannot read.
  virtual void parse() = 0;

  int id;
  std::int64_t timeMs;  // reception time, milliseconds since the epoch (UTC)
  std::vector<std::uint8_t> data;  // the bytes after the product header
  Coordinate groundStation;
};

// Generic text (id 413): DLAC text holding one METAR, SPECI, TAF, PIREP or winds-aloft report.
class TextualWeatherProduct : public Product {
 public:
  using Product::Product;
  void parse() override;
  std::string text;  // decoded and cleaned
};

// One NEXRAD block of 32 x 4 cells: run-length coded levels, or a list of blocks that are now empty.
//
//   0, bit 0x80          set: run-length block; clear: empty-block list
//   low nibble of 0, 1, 2   block number, 20 bits
//   3 on (run-length)    per byte: top 5 bits + 1 cells of the level in the low 3 bits
//   3 (empty list)       bits 0x10-0x80: blocks + 1 to + 4 empty; low nibble: count L
//   4 .. L+2             bit k of the byte at 3 + i: block + 8 i + k - 3 empty
class NexradProduct : public Product {
 public:
  static constexpr std::size_t kCells = 128;
  // ARGB colour of each level.
  static constexpr std::uint32_t kIntensity[8] = {0x00000000, 0x00000000, 0x7F007F00, 0x7F00AF00,
                                                  0x7F00FF00, 0x7FFFFF00, 0x7FFF7F00, 0x7FFF0000};

  using Product::Product;
  void parse() override;
  bool national() const { return id == kNexradNationalId; }

  std::int64_t blockNumber = -1;
  std::vector<std::uint32_t> bins;        // 128 cells of a run-length block; empty otherwise
  std::vector<std::int64_t> emptyBlocks;  // the blocks an empty-block list reports
};

// The text or geometry of a NOTAM, AIRMET, SIGMET or special-use-airspace record (ids 8, 11, 12,
// 13). Kept with the uplink's products; nothing shows them.
//
//   0, high nibble   record format: 2 text, 8 graphics, other: only the location
//   1, high nibble   must be 1, else nothing is read
//   2-4              identifier, one DLAC group -> location
//   text: 6-7 record length N; DLAC groups from 11 while the group's offset - 11 < N - 8
//   graphics (g = 6 on): g 4 bit 0: label of three DLAC groups at g 5-13 (rest at g 14), else the
//     number g 5 * 256 + g 6 (rest at g 7); rest 0 bit 0x40: overlay 5 bytes later, else 2;
//     overlay o: o 0 top 2 bits date option (0: none, 1 or 2: one 4-byte date, 3: two), low nibble
//     geometry; o 1 low 6 bits points - 1; then the points (type 3: 6 bytes each; 7, 8: one point
//     in 14 bytes; 9: one point of type 3)
struct FisGraphics {
  std::string text;
  std::vector<Coordinate> coordinates;
  int geometry = -1;
  std::string location;
  std::string label;

  // Reads what the record holds; parts that run past the data are not read.
  void decode(std::span<const std::uint8_t> data);
  // Latitude a and longitude b in units of 0.001373 degrees when fine, else 6.87e-4; a latitude above
  // 90 less 180, a longitude above 180 less 360.
  static Coordinate _parseLatLon(std::uint32_t a, std::uint32_t b, bool fine);
};

class GraphicsProduct : public Product {
 public:
  using Product::Product;
  void parse() override { graphics.decode(data); }
  FisGraphics graphics;
};

class ProductFactory {
 public:
  // The product of one frame's data, parsed; none for a segmented product or another id. Throws for a header or data that is cut short.
  static std::unique_ptr<Product> buildProduct(std::span<const std::uint8_t> frameData, Coordinate groundStation,
                                               std::int64_t nowMs);
};

// The products of one uplink's application data.
class FisBuffer {
 public:
  FisBuffer(std::span<const std::uint8_t> bytes, Coordinate groundStation, std::int64_t nowMs)
      : bytes_(bytes), groundStation_(groundStation), nowMs_(nowMs) {}

  // Walks the frames from offset 0: a frame of length 0 or one running past the end ends the walk;
  // a frame of another type is stepped over; a product that fails to build is logged and left out.
  void makeProducts();

  std::vector<std::unique_ptr<Product>> products;
  // Frames whose product could not be read (logged).
  std::size_t failedFrames = 0;

 private:
  std::span<const std::uint8_t> bytes_;
  Coordinate groundStation_;
  std::int64_t nowMs_;
};

}  // namespace brenmoor
