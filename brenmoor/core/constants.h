#pragma once
// Screen measures, shared colours and fixed feature switches.

#include <cstdint>

namespace brenmoor {

// What a screen knows of its window, in logical pixels.
struct WindowMetrics {
  double width = 0;
  double height = 0;
  double bottomPadding = 0;  // area covered by system bars
};

class Constants {
 public:
  static double screenWidth(const WindowMetrics& w) { return w.width; }
  static double screenHeight(const WindowMetrics& w) { return w.height; }
  // A square window counts as portrait.
  static bool isPortrait(const WindowMetrics& w) { return w.height >= w.width; }
  static double bottomPaddingSize(const WindowMetrics& w) { return w.bottomPadding; }
  // Height of the instrument strip: 1/12 of the window in portrait, 1/8 in landscape.
  static double screenHeightForInstruments(const WindowMetrics& w) {
    return isPortrait(w) ? w.height / 12 : w.height / 8;
  }

  // ARGB colours.
  static constexpr std::uint32_t appBarBackgroundColor = 0x00000000;
  static constexpr std::uint32_t bottomNavBarIconColor = 0xFFFFFFFF;
  // Height of the main screen's bottom bar, which is drawn over the bottom of the tab: controls at a
  // tab's bottom edge sit above it.
  static constexpr int bottomNavBarHeight = 56;
  static constexpr std::uint32_t bottomNavBarBackgroundColor = 0x9C000000;
  static constexpr std::uint32_t waypointBackgroundColor = 0x9C000000;
  static constexpr std::uint32_t runwayMapColor = 0xFFFF4081;
  static constexpr std::uint32_t mapBackgroundColor = 0xFF424242;

  // Fixed feature switches (not settings).
  static constexpr bool shouldShowDonation = true;
  static constexpr bool shouldShowPdf = false;
  static constexpr bool shouldShare = false;
  static constexpr bool shouldShowBluetoothSpp = false;
  static constexpr bool shouldShouldReview = false;
};

}  // namespace brenmoor
