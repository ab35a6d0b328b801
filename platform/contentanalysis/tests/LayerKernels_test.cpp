/*
 * Checks the layer kernels by computing the same results a second time with plain nested loops.
 * Both kernel tests run over every table that builds() returns, so one set of cases and one
 * reference cover the portable build and, where there is one, the vector build. Inputs come from
 * randomValues() with fixed seeds, the reference is summed in double and passed through bounded(),
 * and the kernel's output has to agree within a small tolerance. The last test checks which table
 * is chosen on this processor.
 */
#include "platform/contentanalysis/LayerKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using platform::layerkernels::Bounds;
using platform::layerkernels::DepthwiseWindow;
using platform::layerkernels::Table;

constexpr float Infinity = std::numeric_limits<float>::infinity();

// The same count and seed give the same values on each run, so a failure can be repeated. The
// tests use a different seed for each operand; with equal seeds, a kernel that mixed up two
// operands could go unnoticed.
std::vector<float> randomValues(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<float> values(count);
    for (float& v : values)
        v = value(random);
    return values;
}

// Narrows to float first and clamps afterwards, so the result is compared in the kernels' own
// type. Infinite bounds leave a finite value as it is; with {0, 6}, -1.5 gives 0 and 7.2 gives 6.
float bounded(double value, Bounds bounds) { return std::min(std::max(float(value), bounds.low), bounds.high); }

// Each build of the kernels against the plain sums, on sizes that are and are
// not multiples of the vector width, with and without bias and bounds.
std::vector<const Table*> builds() {
    // The portable table has to stay first: the multiply test recognises it as builds().front()
    // when it names the build in a failure.
    std::vector<const Table*> tables{&platform::layerkernels::portable()};
    if (const Table* vector = platform::layerkernels::vector())
        tables.push_back(vector);
    return tables;
}

TEST(LayerKernels, MultiplyGivesTheBoundedSumsOfProductsPlusBias) {
    // The columns vary around the eight floats of an AVX register: 960 and 144 are whole
    // multiples, while 1, 5 and 9 leave a remainder of 1, 5 and 1.
    struct Case {
        long rows, depth, columns;
        bool bias;
        Bounds bounds;
    } cases[] = {
        {1, 1, 1, false, {-Infinity, Infinity}}, {7, 3, 5, true, {0, Infinity}},   {49, 160, 960, true, {0, 6}},
        {197, 24, 144, false, {0, 6}},           {33, 17, 9, true, {-Infinity, 1}},
    };
    for (const Table* table : builds()) {
        for (const Case& c : cases) {
            const auto a = randomValues(size_t(c.rows * c.depth), 1), b = randomValues(size_t(c.depth * c.columns), 2);
            const auto bias = randomValues(size_t(c.columns), 3);
            // Filled with NaN so that an element the kernel never writes fails the comparison;
            // zeros could pass for a result that was bounded to 0.
            std::vector<float> out(size_t(c.rows * c.columns), std::nanf(""));
            table->multiply(a.data(), b.data(), c.bias ? bias.data() : nullptr, out.data(), c.rows, c.depth, c.columns,
                            c.bounds);
            for (long r = 0; r < c.rows; ++r)
                for (long j = 0; j < c.columns; ++j) {
                    // Element (r, j) is row r of a times column j of b, both stored row by row,
                    // plus one bias per column. The bounds apply to the finished sum, not to the
                    // partial ones.
                    double sum = c.bias ? bias[size_t(j)] : 0;
                    for (long k = 0; k < c.depth; ++k)
                        sum += double(a[size_t(r * c.depth + k)]) * b[size_t(k * c.columns + j)];
                    ASSERT_NEAR(out[size_t(r * c.columns + j)], bounded(sum, c.bounds), 1e-4)
                        << c.rows << "×" << c.depth << "×" << c.columns << " at " << r << "," << j
                        << (table == builds().front() ? " (portable)" : " (vector)");
                }
        }
    }
}

TEST(LayerKernels, DepthwiseSumsEachChannelsWindowInsideTheInput) {
    struct Case {
        int height, width, channels, kernel, stride, top, left;
        bool bias;
        Bounds bounds;
    } cases[] = {
        {5, 5, 1, 3, 1, 1, 1, false, {-Infinity, Infinity}},  // "same", one channel
        {9, 7, 19, 3, 2, 0, 0, true, {0, 6}},                 // stride 2 without padding, an odd channel count
        {8, 8, 32, 3, 1, 1, 1, true, {0, Infinity}},
        {6, 4, 8, 2, 2, 1, 0, false, {-1, 1}},
    };
    for (const Table* table : builds()) {
        for (const Case& c : cases) {
            // Padding counts on both sides. The last case, height 6 with kernel 2, stride 2 and
            // top 1, gives (6 + 2 - 2) / 2 + 1 = 4 rows; its width of 4 without padding gives 2.
            const int outputHeight = (c.height + 2 * c.top - c.kernel) / c.stride + 1;
            const int outputWidth = (c.width + 2 * c.left - c.kernel) / c.stride + 1;
            const auto input = randomValues(size_t(c.height * c.width * c.channels), 4);
            const auto kernel = randomValues(size_t(c.kernel * c.kernel * c.channels), 5);
            const auto bias = randomValues(size_t(c.channels), 6);
            std::vector<float> out(size_t(outputHeight * outputWidth * c.channels), std::nanf(""));
            table->depthwise({input.data(), c.height, c.width, c.channels, out.data(), outputHeight, outputWidth, c.kernel,
                              c.kernel, c.stride, c.stride, c.top, c.left, kernel.data(), c.bias ? bias.data() : nullptr},
                             c.bounds);
            for (int oy = 0; oy < outputHeight; ++oy)
                for (int ox = 0; ox < outputWidth; ++ox)
                    for (int k = 0; k < c.channels; ++k) {
                        double sum = c.bias ? bias[size_t(k)] : 0;
                        for (int ky = 0; ky < c.kernel; ++ky)
                            for (int kx = 0; kx < c.kernel; ++kx) {
                                // Maps a kernel cell back to the input. In the last case, output
                                // row 0 reads input rows -1 and 0, and row 3 reads rows 5 and 6.
                                // Rows -1 and 6 lie outside and add nothing, which is the same as
                                // padding with zeros.
                                const int iy = oy * c.stride + ky - c.top, ix = ox * c.stride + kx - c.left;
                                if (iy >= 0 && iy < c.height && ix >= 0 && ix < c.width)
                                    sum += double(input[size_t((iy * c.width + ix) * c.channels + k)])
                                           * kernel[size_t((ky * c.kernel + kx) * c.channels + k)];
                            }
                        ASSERT_NEAR(out[size_t((oy * outputWidth + ox) * c.channels + k)], bounded(sum, c.bounds), 1e-5)
                            << c.height << "×" << c.width << "×" << c.channels << " at " << oy << "," << ox << "," << k;
                    }
        }
    }
}

TEST(LayerKernels, TheVectorBuildIsTakenExactlyWhereTheProcessorRunsIt) {
    __builtin_cpu_init();
    const bool runs = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    // Checked in both directions: a table without AVX2 and FMA would end in an illegal
    // instruction, and a null pointer with them would silently drop the vector build from the
    // tests above.
    EXPECT_EQ(platform::layerkernels::vector() != nullptr, runs);
    EXPECT_EQ(&platform::layerkernels::best(), runs ? platform::layerkernels::vector() : &platform::layerkernels::portable());
}

} // namespace
