// The fixed texts of opening and saving. They are kept word for word as the program has
// always written them (Polish messages and historical spellings included): users and their
// notes know them.
#pragma once

namespace fringel {

// A BMP series added as a layer whose pictures differ in size.
inline constexpr const char* kBmpSizesDifferMessage = "Rozmiar obrazkow nie jest identyczny !!!";
// Any other series whose pictures differ in size.
inline constexpr const char* kSizesDifferMessage = "Image dimentions didn't match !!!";
// Followed by the count.
inline constexpr const char* kNumberOfFilesLine = "Number of files: ";
inline constexpr const char* kSavingDoneLine = "Saving done...";
// Followed by the layer and "[0|x,y])".
inline constexpr const char* kSavingLayerLine = "Saving: (";
// Followed by the version.
inline constexpr const char* kFileVersionLine = "File ver: ";
// Followed by the version and ") !!!".
inline constexpr const char* kUnknownVersionLine = "Unknow file version (";
// Followed by the layers, channels and size.
inline constexpr const char* kProjectSettingsLine = "Project Settings: ( ";
// Followed by the layer's number, channels and size.
inline constexpr const char* kReadingLayerLine = "Reading: ( ";

} // namespace fringel
