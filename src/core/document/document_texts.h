// The document's fixed log lines. They are kept word for word as the program has always
// written them (Polish lines and historical spellings included): users and their notes know
// them.
#pragma once

namespace fringel {

// A picture format the rendering does not know.
inline constexpr const char* kUnknownColourSpaceLine = "Nie rozpznalem przestrzeni kolorow...";
// Followed by the count of exposures and "]".
inline constexpr const char* kBufferCreatedLine = "Utworzylem schowek na bitmape [";
inline constexpr const char* kArraysDeletedLine = "Dynamic Arrays deleted from memory...";
inline constexpr const char* kBitmapsDeletedLine = "Bitmaps deleted from memory...";
inline constexpr const char* kStandardModeLine = "Running Standard Mode...";
inline constexpr const char* kPhotoModeLine = "Running Photo Mode...";

} // namespace fringel
