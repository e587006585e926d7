#pragma once
// Positions in weather rows: a point as the JSON text [latitude,longitude] and an outline as an array
// of such points, reals without white space.

#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"

namespace brenmoor {

std::string pointToJson(const Coordinate& point);
std::string shapeToJson(const std::vector<Coordinate>& shape);
// Throw data::RowValueError for a text that is not such JSON (or holds anything but numbers).
Coordinate pointFromJson(const std::string& text);
std::vector<Coordinate> shapeFromJson(const std::string& text);

}  // namespace brenmoor
