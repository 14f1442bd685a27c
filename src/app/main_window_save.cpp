// Saving: "Save" (a layer bitmap or the whole document as a project) and "Save Active BMP".
#include "base/logged_write.h"
#include "base/refusal.h"
#include "dialog_filters.h"
#include "document_window.h"
#include "file_names_ui.h"
#include "io/fits_export.h"
#include "io/float_tiff.h"
#include "io/save_document.h"
#include "main_window.h"

#include <QFileDialog>

// A cancelled dialog still reaches saveActiveDocument, with an empty name. That empty name becomes
// std::nullopt, so saveDocument is called with no name at all.
void MainWindow::onSave() {
    if (!activeDocument()) return;
    QFileDialog dialog(this, "Save");
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(qtNameFilters(kSaveEntries));
    dialog.selectNameFilter(filterOfKind(kSaveEntries, kSaveDefaultKind));
    dialog.setDirectory(lastFolder("save"));
    // The kind below is read from the dialog even when it was cancelled. Only the folder is gated
    // on confirmation.
    const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Every entry of the list has a kind; an unknown one writes nothing, as formatted text.
    const fringel::FileKind kind = kindOfFilter(kSaveEntries, dialog.selectedNameFilter())
                                       .value_or(fringel::FileKind::FormattedText);
    if (confirmed) rememberFolder("save", dialog.selectedFiles().first());
    saveActiveDocument(confirmed ? dialog.selectedFiles().first() : QString(), kind);
}

// Holds BusyScope for the whole write. Only Bmp and Project names lose their suffix: "run.mdt"
// becomes "run", and the writer adds ".mdt" back once. Every other kind passes the name unchanged.
void MainWindow::saveActiveDocument(const QString& name, fringel::FileKind kind) {
    DocumentWindow* child = activeDocumentFor("save it");
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    fringel::ImageDocument::BusyScope busy(doc);
    // The writers add the entry's extension; a name that already ends in it keeps only one.
    const QString base = kind == fringel::FileKind::Bmp       ? withoutSuffix(name, "bmp")
                         : kind == fringel::FileKind::Project ? withoutSuffix(name, "mdt")
                                                              : name;
    fringel::saveDocument(host(), doc, child->display().currentLayer(),
                          base.isEmpty() ? std::nullopt : std::optional(base.toStdString()), kind);
}

// The active document is checked before asking, so there is no dialog without a document. An empty
// name, as from a cancel, writes nothing.
void MainWindow::onSavePicture() {
    if (!activeDocument()) return;
    const QString name =
        askSaveFileName(this, "Save Picture", "picture",
                        "Pictures (*.bmp *.png *.jpg *.jpeg *.tif *.tiff *.ico *.emf *.wmf)");
    if (!name.isEmpty()) saveActivePicture(name);
}

void MainWindow::saveActivePicture(const QString& name) {
    DocumentWindow* child = activeDocument();
    if (!child) return;
    // The writer adds ".bmp"; a name that already ends in it keeps only one.
    fringel::saveActiveBitmap(child->document(), child->display(),
                              withoutSuffix(name, "bmp").toStdString());
}

void MainWindow::onExportFloatTiff() {
    if (!activeDocument()) return;
    const QString name =
        askSaveFileName(this, "Export Float TIFF", "tiff", "32-bit float TIFF (*.tif *.tiff)");
    if (!name.isEmpty()) exportActiveLayer(name);
}

// The suffix is applied before the window lookup. A document with no planes, or one showing its
// buffer bitmaps, is only logged as not exported; no refusal dialog appears. "Exported" is logged
// after loggedWrite returns.
void MainWindow::exportActiveLayer(const QString& typedName) {
    const QString fileName = withSuffix(typedName, "tif");
    DocumentWindow* child = activeDocumentFor("export the layer");
    if (!child) return;
    const fringel::ImageDocument& doc = child->document();
    const fringel::DocumentDisplay& display = child->display();
    if (doc.planes().length() == 0 || display.bufferView()) {
        logLine("Export Float TIFF: the document shows no connected layer");
        return;
    }
    fringel::loggedWrite(host(), [&] {
        fringel::writeLayerFloatTiff(doc, display.currentLayer(), fileName.toStdString());
    });
    logLine("Exported " + fileName);
}

void MainWindow::onExportFits() {
    if (!activeDocument()) return;
    const QString name = askSaveFileName(this, "Export FITS", "fits", "FITS (*.fits *.fit *.fts)");
    if (!name.isEmpty()) exportActiveLayerFits(name);
}

// Needs both the layer values and the pixel errors. Errors are looked up only when values exist,
// so a buffer view, a missing plane and a missing error set all give the same refusal. A non-null
// errors pointer therefore implies a non-null values pointer, which is what makes the later
// dereference of *values valid.
void MainWindow::exportActiveLayerFits(const QString& typedName) {
    const QString fileName = withSuffix(typedName, "fits");
    DocumentWindow* child = activeDocumentFor("export the layer");
    if (!child) return;
    const fringel::ImageDocument& doc = child->document();
    const fringel::DocumentDisplay& display = child->display();
    const std::int32_t layer = display.currentLayer();
    const fringel::Plane* values = display.bufferView() ? nullptr : doc.layerValues(layer);
    const fringel::PixelErrors* errors = values ? doc.pixelErrorsOf(layer) : nullptr;
    if (!errors) {
        showRefusal(*this, fringel::Refusal{"Only a layer made by \"Merge with Error Bars\" has "
                                            "the sigma, count and flag planes FITS export "
                                            "writes: nothing exported."});
        return;
    }
    fringel::loggedWrite(
        host(), [&] { fringel::writeRadianceFits(fileName.toStdString(), *values, *errors); });
    logLine("Exported " + fileName);
}
