// The kinds of file a document is opened from, added to or saved as. The windows map their
// dialogs' entries to these; the command line and Python name them directly.
#pragma once

namespace fringel {

enum class FileKind {
    Bmp,           // BMP pictures: a series of exposures, or one layer's display bitmap
    Project,       // the program's project (.mdt): layers, bitmaps and settings
    FormattedText, // text tables (.dat): offered by the dialogs, neither read nor written
    Pictures,      // pictures of the registered formats (TIFF, PNG, JPEG, ...)
    CameraRaw,     // a camera raw file (.cr2), converted into temp.bmp
};

} // namespace fringel
