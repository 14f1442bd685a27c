// The picture of a measured lattice: every order's aperture and background ring, and its
// (m, n) label, as shapes that the window draws over its view and the command line rasterises
// onto the layer.
#pragma once

#include "image/canvas.h"
#include "photometry/order_table.h"

#include <string>
#include <vector>

namespace fringel {

enum class OverlayStyle {
    Aperture,        // an order without flags
    FlaggedAperture, // an order with a flag
    Ring,            // the inner and outer edge of a background ring
    Selected,        // the order chosen in the results
};

struct OverlayCircle {
    double cx = 0;
    double cy = 0;
    double r = 0;
    OverlayStyle style = OverlayStyle::Aperture;
    std::size_t row = 0; // the order's row in the table
};

struct OverlayLabel {
    double x = 0; // the middle of the label's top edge, in layer pixels
    double y = 0;
    double m = 0;
    double n = 0;
    std::string text;
    bool flagged = false;
    std::size_t row = 0;
};

struct OrderOverlay {
    std::vector<OverlayCircle> circles; // rings first, then apertures
    std::vector<OverlayLabel> labels;
    int labelScale = 1; // of the small font on a rasterised overlay, from the orders' spacing
};

// An order's label: "(m,n)" with half indices written with a half sign, as "(1½,-½)".
std::string orderLabel(double m, double n);

// The overlay of the table's orders; the order in row `selected` (when there is one) gets the
// selected style.
OrderOverlay orderOverlay(const OrderTable& table, std::optional<std::size_t> selected = {});

// Which labels keep clear of one another when each is `labelWidth` layer pixels wide: those of
// the orders whose m and n are both multiples of the stride returned, the smallest of 1/2, 1,
// 2, 5, 10, 20, ... at which neighbouring labels lie that far apart.
double labelStride(const OrderTable& table, double labelWidth);
bool labelShown(const OverlayLabel& label, double stride);

// The colour of each style and of the labels.
Rgb overlayColor(OverlayStyle style);
Rgb overlayLabelColor(bool flagged);

// The layer on a logarithmic grey scale with the overlay drawn over it, labels in the small
// built-in font: the command line's picture of the measured lattice.
Bitmap orderOverlayPicture(const Plane& values, const OrderTable& table);

} // namespace fringel
