// Opening files: the open dialog, the new document window, and the finishing steps.
#include "connecting_panel.h"
#include "dialog_filters.h"
#include "document_window.h"
#include "energy_panel.h"
#include "file_names_ui.h"
#include "io/add_images.h"
#include "io/open_series.h"
#include "main_window.h"
#include "navigation_row.h"

#include <QDir>
#include <QFileDialog>
#include <QMdiArea>
#include <QPointer>
#include <QTabWidget>

// The document window and the main window as an open sees them.
class MainWindow::DocumentOpenWindow : public fringel::OpenWindow {
public:
    // The adapter only keeps references to the two windows. It must not outlive the document
    // window, so each use here is a local object scoped to a single add or open.
    DocumentOpenWindow(MainWindow& main, DocumentWindow& child) : main_(main), child_(child) {}
    // Narrows the size of the main window's document list to int.
    int documentWindowCount() const override { return static_cast<int>(main_.documents().size()); }
    void setCaption(const std::string& caption) override {
        child_.setWindowTitle(QString::fromStdString(caption));
    }
    void sizeForPicture(std::int32_t width, std::int32_t height) override {
        child_.sizeForPictureAndFit(width, height);
    }
    void showMeasuring() override { main_.toolTabs_->setCurrentWidget(main_.energyPanel_); }
    void showConnecting() override { main_.toolTabs_->setCurrentWidget(main_.connectingPanel_); }
    // The document argument is ignored: finishing always works on the window this adapter was
    // built with.
    void finishOpen(fringel::ImageDocument&) override { main_.finishOpen(child_); }
    fringel::DocumentDisplay& display() override { return child_.display(); }

private:
    MainWindow& main_;
    DocumentWindow& child_;
};

// Shows the open dialog. The folder of the first chosen file is remembered even when the filter
// turns out unknown, because that happens before the kind check. A known kind is stored in
// lastOpenKind_, which onAddImages later preselects.
void MainWindow::onOpen() {
    QFileDialog dialog(this, "Open");
    dialog.setObjectName("OpenDialog");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(qtNameFilters(kOpenEntries));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setDirectory(lastFolder("open"));
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty()) rememberFolder("open", files.first());
    const auto kind = kindOfFilter(kOpenEntries, dialog.selectedNameFilter());
    if (!kind) {
        // Builds the same message form that openInNewDocument builds from an entry number, with 0
        // in place of a number.
        showRefusal(*this, fringel::Refusal{std::string(kUnknownFilterMessage) + "0]"});
        return;
    }
    lastOpenKind_ = *kind;
    openInNewDocument(files, *kind, files.isEmpty() ? QString() : files.first());
}

bool MainWindow::openSample() {
    const QDir sample(FRINGEL_SAMPLE_DIR);
    // Sorting by name sets the layer order. Pure name order puts exp_10.bmp before exp_2.bmp.
    const QStringList names = sample.entryList({"exp_*.bmp"}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        logLine("The sample series is not in " + sample.path());
        return false;
    }
    QStringList files;
    for (const QString& n : names)
        files << sample.filePath(n);
    openInNewDocument(files, fringel::FileKind::Bmp, files.first());
    return true;
}

// Works like onOpen, but it preselects the last kind opened and adds to the active document
// instead of creating one. The folder is again remembered before the kind is checked.
void MainWindow::onAddImages() {
    QFileDialog dialog(this, "Open");
    dialog.setObjectName("OpenDialog");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(qtNameFilters(kOpenEntries));
    dialog.selectNameFilter(filterOfKind(kOpenEntries, lastOpenKind_));
    dialog.setDirectory(lastFolder("open"));
    if (dialog.exec() != QDialog::Accepted) return;
    if (!dialog.selectedFiles().isEmpty()) rememberFolder("open", dialog.selectedFiles().first());
    const auto kind = kindOfFilter(kOpenEntries, dialog.selectedNameFilter());
    if (!kind) {
        showRefusal(*this, fringel::Refusal{fringel::kUnknownAddKindMessage});
        return;
    }
    lastOpenKind_ = *kind;
    addImagesToActive(dialog.selectedFiles(), *kind);
}

// Returns without adding when activeDocumentFor gives no window. BusyScope is declared after the
// adapter, so it ends first. Any refusal is therefore shown while the document is still marked
// busy.
void MainWindow::addImagesToActive(const QStringList& files, fringel::FileKind kind) {
    DocumentWindow* child = activeDocumentFor("add the images");
    if (!child) return;
    fringel::ImageDocument& doc = child->document();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& f : files)
        names.push_back(f.toStdString());
    DocumentOpenWindow window(*this, *child);
    fringel::ImageDocument::BusyScope busy(doc);
    if (const auto refusal = fringel::addImagesAsLayer(doc, window, names, kind))
        showRefusal(*this, *refusal);
}

// The previous window is held as a QPointer, so a window closed during the open turns into null
// instead of being reactivated. The new window exists before loading starts. A throwing open
// discards it and rethrows. An open that loaded nothing returns nullptr.
DocumentWindow* MainWindow::openInNewDocument(const QStringList& files, fringel::FileKind kind,
                                              const QString& fileName) {
    const QPointer<DocumentWindow> previous = activeDocument();
    DocumentWindow* child = createDocument();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& f : files)
        names.push_back(f.toStdString());
    fringel::OpenReport report;
    try {
        // The adapter and BusyScope live inside the try block, so both have ended before the catch
        // closes the window.
        DocumentOpenWindow window(*this, *child);
        fringel::ImageDocument::BusyScope busy(child->document());
        report = fringel::openFiles(child->document(), window, names, kind, fileName.toStdString());
    } catch (...) {
        // The error is shown as always; the window it would have filled goes away.
        discardDocument(child, previous);
        throw;
    }
    // This refusal names the entry number of the requested kind, where onOpen's refusal uses 0.
    if (report.kindNotRead)
        showRefusal(*this, fringel::Refusal{kUnknownFilterMessage +
                                            std::to_string(entryNumber(kOpenEntries, kind)) + "]"});
    // A project whose values were not all read opens, but the user must know before measuring.
    if (report.fault) {
        const std::string sentence = fringel::describeProjectFault(*report.fault);
        host().log(sentence);
        host().showMessage(sentence);
    }
    const fringel::ImageDocument& doc = child->document();
    // A document counts as empty only when it has neither buffer bitmaps nor planes.
    if (doc.bufferBitmaps().empty() && doc.planes().empty()) {
        // Nothing was loaded (a refused kind of file, a converted camera raw file).
        discardDocument(child, previous);
        return nullptr;
    }
    return child;
}

void MainWindow::discardDocument(DocumentWindow* child, DocumentWindow* previous) {
    child->close();
    if (previous) mdiArea_->setActiveSubWindow(previous);
}

// Copies a FinishingState computed from the document and its display into the controls. The layer
// range, position and number are set only when navigationRange says so. Merging is enabled only
// for a document that has file names.
void MainWindow::finishOpen(DocumentWindow& child) {
    const fringel::FinishingState s = fringel::finishingState(child.document(), child.display());
    if (s.navigationRange) {
        navigationRow_->setLayerMaximum(s.layerMaximum);
        navigationRow_->setLayer(s.layerPosition);
        navigationRow_->showLayerNumber();
    }
    enableConnecting(s.connecting);
    enableMeasurement(s.measurement);
    enableFilters(s.filters);
    enableSaving(s.saving);
    enableNavigation(s.navigation);
    connectingPanel_->setTimeStepMaximum(s.timeDownMaximum);
    connectingPanel_->showDocument(child);
    enableMerging(!child.document().fileNames().empty());
}
