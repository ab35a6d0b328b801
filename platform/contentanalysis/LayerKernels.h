#pragma once

// The inference's arithmetic, built twice: for any x86-64 processor and for
// one with AVX2 and FMA, the one taken chosen when the process first asks.

namespace platform::layerkernels {

// Where a layer's output values are held: every value is clamped to
// [low, high] after its bias is added (a rectifier, or no bound at all).
struct Bounds {
    float low;
    float high;
};

// A window of a depthwise convolution: the input, the output, and the padding
// before the first row and column.
struct DepthwiseWindow {
    const float* input;
    int inputHeight, inputWidth, channels;
    float* output;
    int outputHeight, outputWidth;
    int kernelHeight, kernelWidth, strideHeight, strideWidth, top, left;
    const float* kernel;  // kernel height × kernel width × channels
    const float* bias;    // channels values, or null
};

struct Table {
    // c (rows × columns) = a (rows × depth) · b (depth × columns) + bias,
    // all row-major; bias holds one value a column, or is null.
    void (*multiply)(const float* a, const float* b, const float* bias, float* c, long rows, long depth, long columns,
                     Bounds bounds);
    void (*depthwise)(const DepthwiseWindow& window, Bounds bounds);
};

const Table& portable();
// The AVX2 and FMA build, or null where the processor has neither.
const Table* vector();
// The vector build where the processor can run it.
const Table& best();

} // namespace platform::layerkernels
