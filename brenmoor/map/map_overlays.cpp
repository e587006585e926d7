/*
 * Holds the toolkit-free decisions behind the overlays: text and phase lookups that give ARGB
 * colours, and the reduction of radar images to values that can be compared.
 */
#include "brenmoor/map/map_overlays.h"

#include "brenmoor/weather/airsigmet.h"

namespace brenmoor::overlays {

// The match is exact and case-sensitive, so "vfr" or an empty category gets the white fallback.
std::uint32_t metarCategoryColor(std::string_view category) {
  if (category == "VFR") return 0xFF008F00;
  if (category == "MVFR") return 0xFF0000FF;
  if (category == "IFR") return 0xFFFF0000;
  if (category == "LIFR") return 0xFF673AB7;
  return 0xFFFFFFFF;
}

std::uint32_t hazardColor(std::string_view hazard) {
  if (hazard == "TURB") return 0xFFFF6E40;
  if (hazard == "IFR") return 0xFFE040FB;
  if (hazard == "ICE") return 0xFF448AFF;
  if (hazard == "MTN OBSCN") return 0xFF69F0AE;
  return 0xFF000000;
}

std::string airSigmetTooltip(const AirSigmet& advisory) {
  return advisory.toString() + "\n** Long press to show/hide the covered area **";
}

std::optional<std::uint32_t> tfrOutlineColor(Tfr::Phase phase) {
  switch (phase) {
    case Tfr::Phase::inEffect:
      return kTfrInEffectColor;
    case Tfr::Phase::upcoming:
      return kTfrUpcomingColor;
    case Tfr::Phase::ended:
      break;
  }
  return std::nullopt;
}

// Keeps the order of the images and leaves their picture bytes out, so comparing two results costs
// little but a reordered list counts as changed.
std::vector<NexradShown> nexradShown(const std::vector<NexradImage>& images) {
  std::vector<NexradShown> shown;
  shown.reserve(images.size());
  for (const auto& i : images) shown.push_back({i.blockNumber, i.timeMs, i.conus});
  return shown;
}

}  // namespace brenmoor::overlays
