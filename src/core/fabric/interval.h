// A range of a fitted parameter: a 95 % interval, or the limits a search keeps to.
#pragma once

namespace fringel {

struct Interval {
    double low = 0;
    double high = 0;
};

} // namespace fringel
