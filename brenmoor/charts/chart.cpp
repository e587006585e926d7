/*
 * Answers two kinds of lookup from fixed tables: the tile folder index and native zoom of a chart
 * type, and the region that holds a map tile's corner. The type lookups share one search and
 * differ in what they return for an unknown name. The region lookup turns tile numbers into
 * latitude and longitude and takes the first matching box. Nothing here keeps state between calls.
 */
#include "brenmoor/charts/chart.h"

#include <cmath>
#include <numbers>

namespace brenmoor {

namespace {

struct ChartType {
  const char* name;
  const char* index;
  int zoom;
};

constexpr ChartType kChartTypes[] = {
    {"Sectional", "0", 10}, {"TAC", "1", 11},        {"IFR Low", "3", 10}, {"IFR High", "4", 9},
    {"IFR Area", "5", 11},  {"Helicopter", "9", 12}, {"Flyway", "13", 11},
};

constexpr int kUnknownTypeZoom = 5;

struct RegionBox {
  const char* code;
  double latMin, latMax, lonMin, lonMax;
};

// In the order they are tested; edges belong to the box.
constexpr RegionBox kRegionBoxes[] = {
    {"ak", 51, 71, -180, -126}, {"pac", 18, 24, -162, -152}, {"nw", 40, 50, -125, -103},
    {"sw", 15, 40, -125, -103}, {"nc", 37, 50, -105, -90},   {"ec", 37, 50, -95, -80},
    {"sc", 15, 37, -110, -90},  {"ne", 37, 50, -80, -60},    {"se", 15, 37, -90, -60},
};

// The match is exact, including case. The pointer leads into the constant table, so it stays
// valid; null means an unknown type, which both callers must handle.
const ChartType* findType(std::string_view type) {
  for (const auto& t : kChartTypes) {
    if (type == t.name) return &t;
  }
  return nullptr;
}

}  // namespace

std::string ChartCategory::chartTypeToIndex(std::string_view type) {
  const ChartType* t = findType(type);
  return t ? t->index : "";
}

int ChartCategory::chartTypeToZoom(std::string_view type) {
  const ChartType* t = findType(type);
  return t ? t->zoom : kUnknownTypeZoom;
}

std::string Chart::getChartRegion(int x, int y, int z) {
  const double n = std::pow(2.0, z);
  const double lon = x / n * 360.0 - 180.0;
  // Inverse Web Mercator. Tile x = 2, y = 3 at z = 3 gives longitude -90 and latitude about 40.98;
  // both "nc" and "ec" hold that point, and "nc" wins by its place in the table.
  const double lat = 2.0 * std::atan(std::exp(std::numbers::pi * (1.0 - 2.0 * y / n))) * 180.0 / std::numbers::pi - 90.0;
  for (const auto& b : kRegionBoxes) {
    if (lat >= b.latMin && lat <= b.latMax && lon >= b.lonMin && lon <= b.lonMax) return b.code;
  }
  return "";
}

}  // namespace brenmoor
