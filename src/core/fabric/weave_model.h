// The diffraction orders of a woven fabric seen as a grid of opaque threads: rectangular
// openings, the threads of each direction with a diameter of their own relative to their
// period, and threads that wander about their places.
//
// The threads of one direction, of diameter D times their period, let through a share 1 - D of
// each period; the grid of both directions transmits where both let light through, so its
// Fourier coefficient of order (m, n) is the product of one per direction, and relative to the
// zero order's
//     c(m, n) / c(0, 0) = sinc(m (1 - DX)) sinc(n (1 - DY)),   sinc(u) = sin(pi u) / (pi u).
// The energy of an order is its coefficient squared. Threads displaced at random about their
// places, normally with a root-mean-square s of their period, keep exp(-(2 pi k s)^2) of the
// coherent energy of order k along their direction (the rest is a diffuse background); the
// zero order keeps all of it.
//
// X names the threads whose orders run along m: the threads across the picture's x axis
// (vertical in the picture) when m runs along x. The model has no light at half orders.
#pragma once

namespace fringel {

struct WeaveShape {
    double diameterX = 0; // thread diameter relative to the period, 0 to 1
    double diameterY = 0;
    double irregularityX = 0; // r.m.s. displacement of a thread relative to its period
    double irregularityY = 0;
};

// The energy of order (m, n) relative to the zero order's; 0 where either index is half.
double weaveOrderRatio(const WeaveShape& shape, double m, double n);

// The same with each irregularity given by its square, which a fit may carry below 0 (the
// energies then grow with the order) to pass smoothly through straight threads.
double weaveOrderRatioBySquares(double diameterX, double diameterY, double squareX, double squareY,
                                double m, double n);

// The share of the fabric's area that transmits: (1 - DX) (1 - DY).
double weaveOpenArea(const WeaveShape& shape);

} // namespace fringel
