/*
 * Row kernels that merge several exposures into one output row through lookup tables built once
 * per merge. SingleMergeTables feeds mergeSingleRow, which turns one sample byte per pixel into a
 * linear value and a log display value. RgbMergeTables feeds mergeRgbRow, which merges blue,
 * green, red triplets into three log channels. Callers pass their own scratch rows, ValueRange and
 * BandMisses, and merge these across bands afterwards.
 */
#include "connect/merge_rows.h"

#include <algorithm>
#include <cmath>

namespace fringel {

// factors.at(0) throws std::out_of_range for an empty factor list, so no table exists without a
// first factor.
SingleMergeTables::SingleMergeTables(const std::vector<float>& factors, int low, int top)
    : weighted(factors.size()), inverseFirstFactor(1.0 / static_cast<double>(factors.at(0))),
      factors(factors), low(low), top(top) {
    // Levels outside [low, top] get 0 in every table, so the row loop needs no band test. F = 0.01
    // and v = 100 inside the band give weighted 100.0 and counted 100.
    for (int v = 0; v < 256; ++v) {
        const bool used = low <= v && v <= top;
        counted[v] = used ? mergeCount(v) : 0;
        for (std::size_t i = 0; i < factors.size(); ++i)
            weighted[i][v] = used ? mergeWeight(factors[i], v) : 0.0;
    }
}

void mergeSingleRow(const std::uint8_t* const* rows, int exposures, int step, int width,
                    const SingleMergeTables& tables, double* sum, std::int32_t* count,
                    float* linear, float* display, ValueRange& displayRange, BandMisses& misses) {
    std::fill(sum, sum + width, 0.0);
    std::fill(count, count + width, 0);
    // Exposure by exposure over the whole row: each sum still grows in exposure order, and a
    // sample outside the band adds 0.0, which leaves a sum unchanged.
    for (int i = 0; i < exposures; ++i) {
        const std::uint8_t* p = rows[i];
        const double* weighted = tables.weighted[static_cast<std::size_t>(i)].data();
        const std::int32_t* counted = tables.counted.data();
        for (int x = 0; x < width; ++x, p += step) {
            const std::uint8_t v = *p;
            sum[x] += weighted[v];
            count[x] += counted[v];
        }
    }
    for (int x = 0; x < width; ++x) {
        float e = 0.0f;
        float d = 0.0f;
        double merged = 0;
        // Two exposures, F = 1 at v = 100 and F = 0.5 at v = 200: sum = 10000 + 20000 = 30000,
        // count = 300, merged = 100. An in-band level 0 adds 0 to both, so a pixel whose in-band
        // samples are all 0 also reaches the else branch.
        if (count[x] > 0) {
            merged = sum[x] / count[x];
        } else {
            // No weight in the band (rare): look at the samples again. In-band zeros are dark
            // pixels; samples all outside the band are counted, and saturated ones give their
            // tightest lower bound.
            bool inBand = false;
            double bound = 0;
            for (int i = 0; i < exposures; ++i) {
                const int v = rows[i][static_cast<std::ptrdiff_t>(x) * step];
                if (v > tables.top)
                    bound = std::max(bound, static_cast<double>(tables.factors[i]) * v);
                else if (v >= tables.low)
                    inBand = true;
            }
            // A pixel with an in-band zero counts as no miss and stays 0. A saturated one keeps
            // the largest F x v: 0.5 x 255 = 127.5 beats 0.1 x 255 = 25.5.
            if (!inBand && bound > 0) {
                merged = bound;
                ++misses.above;
            } else if (!inBand) {
                ++misses.below;
            }
        }
        // Pixels left at 0 still pass the display value 0 into displayRange.
        if (merged > 0) {
            e = static_cast<float>(merged);
            d = static_cast<float>(std::log(tables.inverseFirstFactor * merged));
        }
        linear[x] = e;
        display[x] = d;
        displayRange.include(d);
    }
}

RgbMergeTables::RgbMergeTables(const std::vector<float>& f, int low, int top) : factors(f) {
    for (int v = 0; v < 256; ++v)
        inBand[v] = (low <= v && v <= top) ? 1 : 0;
}

RgbScratch::RgbScratch(int width) {
    for (auto& s : sum)
        s.assign(static_cast<std::size_t>(width), 0.0f);
    for (auto& c : count)
        c.assign(static_cast<std::size_t>(width), 0);
}

void mergeRgbRow(const std::uint8_t* const* rows, int exposures, int width,
                 const RgbMergeTables& tables, RgbScratch& scratch, float* red, float* green,
                 float* blue, ValueRange& range) {
    float* sums[3] = {scratch.sum[0].data(), scratch.sum[1].data(), scratch.sum[2].data()};
    std::int32_t* counts[3] = {scratch.count[0].data(), scratch.count[1].data(),
                               scratch.count[2].data()};
    for (int k = 0; k < 3; ++k) {
        std::fill(sums[k], sums[k] + width, 0.0f);
        std::fill(counts[k], counts[k] + width, 0);
    }
    const std::uint8_t* inBand = tables.inBand.data();
    for (int i = 0; i < exposures; ++i) {
        const double f = tables.factors[static_cast<std::size_t>(i)];
        const std::uint8_t* p = rows[i];
        for (int x = 0; x < width; ++x, p += 3) {
            const int b = p[0];
            const int g = p[1];
            const int r = p[2];
            // The flags are ANDed, so one out-of-band byte drops the whole triplet from all three
            // channels.
            if (!(inBand[r] & inBand[g] & inBand[b])) continue;
            // Each 32-bit sum is kept as a 32-bit float after every addition.
            sums[0][x] = static_cast<float>(sums[0][x] + f * r * r);
            sums[1][x] = static_cast<float>(sums[1][x] + f * g * g);
            sums[2][x] = static_cast<float>(sums[2][x] + f * b * b);
            counts[0][x] += r;
            counts[1][x] += g;
            counts[2][x] += b;
        }
    }
    const double firstFactor = tables.factors.at(0);
    float* outs[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k) {
        for (int x = 0; x < width; ++x) {
            // A count of 0 (no triplet in band, or only zero bytes) leaves that plane value and
            // `range` untouched.
            if (counts[k][x] <= 0) continue;
            const float a = static_cast<float>(static_cast<double>(sums[k][x]) / counts[k][x]);
            // This kernel multiplies by F(0) and takes log10: F(0) = 2 and A = 50 give log10(100)
            // = 2.
            const float v = a > 0 ? static_cast<float>(std::log10(firstFactor * a)) : 0.0f;
            outs[k][x] = v;
            range.include(v);
        }
    }
}

} // namespace fringel
