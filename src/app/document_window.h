// DocumentWindow: the window of one image document inside the main window.
//
// It owns the document, what is shown of it (the display) and what the panels remember for it
// (the settings), and shows its picture in a scrolling area. It reports what the user
// does on the picture (a start point clicked, the value under the pointer); the main window
// decides what the rest of the program makes of it. Closing it runs the document's closing
// steps; a window asked to close while a long loop still works on its document stops the
// loop's animation and closes as soon as the loop has let go.
#pragma once

#include "document/document_display.h"
#include "document/document_settings.h"
#include "document/image_document.h"
#include "photometry/order_table.h"

#include <QMdiSubWindow>
#include <memory>
#include <optional>

class ImageView;
class ZoomableView;
class WindowServices;

class DocumentWindow : public QMdiSubWindow, private fringel::DocumentView {
    Q_OBJECT
public:
    explicit DocumentWindow(WindowServices& services);
    ~DocumentWindow() override;

    fringel::ImageDocument& document() { return *doc_; }
    const fringel::ImageDocument& document() const { return *doc_; }
    fringel::DocumentDisplay& display() { return display_; }
    const fringel::DocumentDisplay& display() const { return display_; }
    // What the panels remember for this document, shown again whenever it becomes active.
    fringel::DocumentSettings& settings() { return settings_; }
    const fringel::DocumentSettings& settings() const { return settings_; }
    ImageView* image() const { return image_; }
    // The scrolling, zooming view of the picture.
    ZoomableView* view() const { return view_; }

    // Sizes the window for a loaded picture: maximised when the picture does not fit beside
    // the main window's right panel, otherwise a client area of the picture's size.
    void sizeForPicture(int width, int height);
    // The same, then the picture fitted to the window: how a newly opened picture is shown.
    void sizeForPictureAndFit(int width, int height);

    // Closes the window now if no loop works on the document, else as soon as it is free.
    void closeWhenFree();
    // True while a close waits for a loop to let go of the document.
    bool closeDeferred() const { return closePending_; }

    // Pointer handlers: a click picks the measurement's start point and marks it with a red
    // cross on the shown copy; moving shows the float value under the pointer.
    void pickStartPoint(int x, int y);
    void showValueAt(int x, int y);

    // The orders "Measure All Orders" found on this document (null: none yet) and what they
    // were measured on, for the orders panel.
    const std::shared_ptr<const fringel::OrderTable>& orders() const { return orders_; }
    const QString& ordersSource() const { return ordersSource_; }
    void setOrders(std::shared_ptr<const fringel::OrderTable> orders, const QString& source);
    // Draws the orders over the picture or not, one of them selected (and scrolled into view).
    void showOrders(bool shown, std::optional<std::size_t> selected = {});

signals:
    // The user clicked a start point for the measurement.
    void startPointPicked(int x, int y);
    // The read-out under the pointer, for the status bar.
    void valueShown(const QString& text);
    // The picture was replaced or drawn on.
    void shownPictureChanged();
    // The window is being destroyed; its document is gone with it.
    void destroying(DocumentWindow* window);

protected:
    // A close is decided here before the sub-window's own handling of it: deferred while a
    // loop holds the document, refused when the user keeps unsaved work, else the document's
    // closing steps run and the sub-window closes as usual.
    bool event(QEvent* event) override;

private:
    void pictureChanged() override;

    WindowServices& services_;
    std::unique_ptr<fringel::ImageDocument> doc_;
    fringel::DocumentDisplay display_;
    fringel::DocumentSettings settings_;
    ZoomableView* view_;
    ImageView* image_;
    bool closePending_ = false;
    std::shared_ptr<const fringel::OrderTable> orders_;
    QString ordersSource_;
    bool fitPending_ = false; // a newly opened picture is fitted once it is shown
};
