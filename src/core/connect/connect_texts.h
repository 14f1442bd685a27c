// Connecting's fixed log lines. They are kept word for word as the program has always written
// them (historical spellings included): users and their notes know them.
#pragma once

namespace fringel {

inline constexpr const char* kCreatingVariablesLine = "Creating variables...";
inline constexpr const char* kRelaxLine = "Relax...";
inline constexpr const char* kCalibratingScaleLine = "Calibrating scale...";
// Followed by the seconds and " s".
inline constexpr const char* kConnectingTimeLine = "Connecting time: ";
// Followed by which file holds which pixels.
inline constexpr const char* kUnsupportedPixelFormatLine = "Unsuported Pixel Format...";
inline constexpr const char* kEightBitMedianLine = "For 8bit pic median is temporary unavailible.";

} // namespace fringel
