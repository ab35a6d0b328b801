// Built with AVX2 and FMA into a library of its own that exports nothing but
// this table: the inline code of Eigen and of the standard library compiled
// here must never stand in for the portable build's, on any processor.
#include "platform/contentanalysis/LayerKernelsBody.h"

extern "C" __attribute__((visibility("default"))) const platform::layerkernels::Table* tessera_layer_kernels_vector() {
    return &Kernels;
}
