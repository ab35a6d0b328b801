// The kernels' bodies, included once by each build of them (LayerKernels.h);
// everything here has internal linkage, so that the two builds' code never
// mixes.
#include "platform/contentanalysis/LayerKernels.h"

#include <Eigen/Core>

namespace {

using platform::layerkernels::Bounds;
using platform::layerkernels::DepthwiseWindow;
using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

inline float bound(float value, Bounds bounds) {
    value = value < bounds.low ? bounds.low : value;
    return value > bounds.high ? bounds.high : value;
}

void multiply(const float* a, const float* b, const float* bias, float* c, long rows, long depth, long columns,
              Bounds bounds) {
    Eigen::Map<RowMatrix> result(c, rows, columns);
    result.noalias() = Eigen::Map<const RowMatrix>(a, rows, depth) * Eigen::Map<const RowMatrix>(b, depth, columns);
    for (long r = 0; r < rows; ++r) {
        float* __restrict row = c + r * columns;
        if (bias)
            for (long j = 0; j < columns; ++j)
                row[j] = bound(row[j] + bias[j], bounds);
        else
            for (long j = 0; j < columns; ++j)
                row[j] = bound(row[j], bounds);
    }
}

void depthwise(const DepthwiseWindow& w, Bounds bounds) {
    const int c = w.channels;
    for (int oy = 0; oy < w.outputHeight; ++oy) {
        for (int ox = 0; ox < w.outputWidth; ++ox) {
            float* __restrict sum = w.output + (long(oy) * w.outputWidth + ox) * c;
            for (int k = 0; k < c; ++k)
                sum[k] = w.bias ? w.bias[k] : 0.0f;
            for (int ky = 0; ky < w.kernelHeight; ++ky) {
                const int iy = oy * w.strideHeight + ky - w.top;
                if (iy < 0 || iy >= w.inputHeight)
                    continue;
                for (int kx = 0; kx < w.kernelWidth; ++kx) {
                    const int ix = ox * w.strideWidth + kx - w.left;
                    if (ix < 0 || ix >= w.inputWidth)
                        continue;
                    const float* __restrict value = w.input + (long(iy) * w.inputWidth + ix) * c;
                    const float* __restrict weight = w.kernel + (long(ky) * w.kernelWidth + kx) * c;
                    for (int k = 0; k < c; ++k)
                        sum[k] += value[k] * weight[k];
                }
            }
            for (int k = 0; k < c; ++k)
                sum[k] = bound(sum[k], bounds);
        }
    }
}

constexpr platform::layerkernels::Table Kernels{multiply, depthwise};

} // namespace
