/*
 * Carries out Save and Save Active BMP. saveDocument picks a writer by file kind and runs it
 * inside loggedWrite, so a failed write is logged and raises before the done line is logged.
 * saveActiveBitmap writes the bitmap the display shows.
 */
#include "io/save_document.h"

#include "base/logged_write.h"
#include "image/bmp_codec.h"
#include "io/io_texts.h"
#include "io/project.h"

namespace fringel {

void saveDocument(Host& host, ImageDocument& document, std::int32_t layer,
                  const std::optional<std::string>& name, FileKind kind) {
    bool written = false;
    if (name) {
        switch (kind) {
        case FileKind::Bmp:
            loggedWrite(host, [&] { writeBmp(*document.bitmaps()[layer], *name + ".bmp"); });
            written = true;
            break;
        case FileKind::Project:
            loggedWrite(host, [&] { writeProject(host, document, *name); });
            // Runs only after writeProject returns, so a write that raises leaves the document
            // still holding unsaved changes.
            document.markSaved();
            written = true;
            break;
        case FileKind::FormattedText:
        case FileKind::Pictures:
        case FileKind::CameraRaw:
            // These kinds have no writer; the log must not suggest that something was saved.
            host.log("Nothing was written: Save writes BMP pictures and projects only");
            break;
        }
    }
    // Also reached on cancel (empty name) and for the kinds that have no writer.
    host.setProgressPosition(0);
    if (written) host.log(kSavingDoneLine);
}

void saveActiveBitmap(const ImageDocument& document, const DocumentDisplay& display,
                      const std::string& name) {
    // With no layer bitmaps there is nothing to index by currentLayer, so the display's own
    // picture is written instead.
    const Bitmap& picture = document.bitmaps().empty()
                                ? display.picture()
                                : *document.bitmaps()[display.currentLayer()];
    loggedWrite(document.host(), [&] { writeBmp(picture, name + ".bmp"); });
}

} // namespace fringel
