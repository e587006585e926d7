#include "brenmoor/map/map_overlays.h"

#include "brenmoor/weather/airsigmet.h"

namespace brenmoor::overlays {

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

TfrTiming tfrTiming(std::int64_t effectiveMs, std::int64_t expiresMs, std::int64_t nowMs) {
  if (nowMs >= expiresMs) return TfrTiming::expired;
  return effectiveMs <= nowMs ? TfrTiming::inEffect : TfrTiming::upcoming;
}

std::optional<std::uint32_t> tfrOutlineColor(TfrTiming timing) {
  switch (timing) {
    case TfrTiming::inEffect:
      return kTfrInEffectColor;
    case TfrTiming::upcoming:
      return kTfrUpcomingColor;
    case TfrTiming::expired:
      break;
  }
  return std::nullopt;
}

std::vector<NexradShown> nexradShown(const std::vector<NexradImage>& images) {
  std::vector<NexradShown> shown;
  shown.reserve(images.size());
  for (const auto& i : images) shown.push_back({i.blockNumber, i.timeMs, i.conus});
  return shown;
}

}  // namespace brenmoor::overlays
