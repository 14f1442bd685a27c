// The merge one sample at a time, the plain form the tests and the benchmarks compare the row
// kernels with.
#pragma once

#include "base/dynamic_array.h"
#include "connect/merge_rows.h"

#include <cstdint>

namespace fringel::test {

// Adds the sample v of exposure i to the running sum S and count C when
// cutoffLow <= v <= cutoffTop, with the factor F(i) = exposureTimes[timeIndex + i].
inline void accumulateSample(int v, double& sum, std::int32_t& count, int cutoffLow, int cutoffTop,
                             int timeIndex, int exposure,
                             const DynamicArray<float>& exposureTimes) {
    if (cutoffLow <= v && v <= cutoffTop) {
        sum += mergeWeight(exposureTimes[timeIndex + exposure], v);
        count += mergeCount(v);
    }
}

} // namespace fringel::test
