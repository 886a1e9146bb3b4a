/*
 * Holds the table of mixing kernels and switches all four together between SSE2 and AVX2, once
 * during static initialisation and again on request.
 */
#include "quon/spu/spu_core.h"

SpuKernels g_spu_kernels = {SpuGaussRunSse2, SpuLevelsSse2, SpuSumVoicesSse2, SpuDecode8Sse2};

bool SpuUseWideVectors(bool wide)
{
    // Must come before the feature test, since this can run during static initialisation.
    __builtin_cpu_init();
    wide = wide && __builtin_cpu_supports("avx2");
    g_spu_kernels = wide ? SpuKernels{SpuGaussRunAvx2, SpuLevelsAvx2, SpuSumVoicesAvx2, SpuDecode8Avx2}
                         : SpuKernels{SpuGaussRunSse2, SpuLevelsSse2, SpuSumVoicesSse2, SpuDecode8Sse2};
    return wide;
}

// The wide forms wherever the processor has them.
static const bool s_wide = SpuUseWideVectors(true);
