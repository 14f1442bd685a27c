// The measurement's fixed texts. They are kept word for word as the program has always
// written them (Polish messages and historical spellings included): users and their notes
// know them.
#pragma once

namespace fringel {

// The message shown when the search finds nothing.
inline constexpr const char* kNothingFoundMessage = "Zbyt blisko brzegu lub nic nie znaleziono";
// The message shown when the outer radius does not fit around the peak.
inline constexpr const char* kRadiusTooLargeMessage =
    "Nierealnie duze promienie lub zbyt blisko brzegu, zmień parametry i policz jeszcze raz !!!";
// The log line of a "Quick" search whose widening would leave the image.
inline constexpr const char* kOutOfImageLine = "!!! OutOfImg !!!";
// The log line of "Fine" rings that no longer fit around the peak.
inline constexpr const char* kRingsLeftImageLine = "Indexes out of Array dimentions. Nothig found";
// The first line of a cross-section file, followed by "x,y)".
inline constexpr const char* kCrossSectionTitle = "Przekroje piku o wspolrzednych (";

} // namespace fringel
