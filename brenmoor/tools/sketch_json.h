#pragma once
// The stored form of the notes sketch: {"lines":[{"points":[{"x":…,"y":…,"pressure":…}],
// "color":<unsigned 32-bit ARGB>,"width":…}]}.

#include <string>
#include <string_view>

#include "platform/ui/sketch.h"

namespace brenmoor {

std::string sketchToJson(const platform::ui::Sketch& sketch);
// A point without a pressure has 0.5. A colour stored as a negative number (a signed 32-bit ARGB)
// is taken by its bits. Throws (std::invalid_argument or a JSON error) for a text that is not such
// a sketch.
platform::ui::Sketch sketchFromJson(std::string_view json);

}  // namespace brenmoor
