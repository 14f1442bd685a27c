// Sums over the pixels of an aperture or ring in four interleaved partial sums: the additions
// no longer wait for one another, so a long row is summed at the processor's throughput rather
// than at the latency of one addition after the other. The result differs from a plain loop's
// only by rounding.
#pragma once

#include <cstddef>

namespace fringel {

// The sum of term(i) for i in [0, n).
template <typename Term> double laneSum(std::size_t n, Term&& term) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += term(i);
        s1 += term(i + 1);
        s2 += term(i + 2);
        s3 += term(i + 3);
    }
    for (; i < n; ++i)
        s0 += term(i);
    return (s0 + s1) + (s2 + s3);
}

} // namespace fringel
