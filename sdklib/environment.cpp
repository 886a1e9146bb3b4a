/*
 * Fills drawing and display environments with defaults for a given rectangle and returns the same
 * pointer. Nothing reaches the graphics hardware until the caller puts the environment.
 */
#include "sdklib/environment.h"

#include "quon/kernel/vsync.h"

// The packet area is left alone: PutDrawEnv builds it.
DrawEnvironment *InitDrawEnvironment(DrawEnvironment *env, int x, int y, int w, int h)
{
    env->clip = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
    env->ofs[0] = static_cast<int16_t>(x);
    env->ofs[1] = static_cast<int16_t>(y);
    env->tw = {0, 0, 0, 0};
    env->tpage = 10;
    env->dtd = 1;
    // dfe is set for heights up to 288 under video standard 1 and up to 256 otherwise: 240 gives
    // 1, 480 gives 0.
    int limit = GetVideoStandard() == 1 ? 289 : 257;
    env->dfe = h < limit ? 1 : 0;
    env->isbg = 0;
    env->r0 = env->g0 = env->b0 = 0;
    return env;
}

DisplayEnvironment *InitDisplayEnvironment(DisplayEnvironment *env, int x, int y, int w, int h)
{
    env->disp = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w), static_cast<int16_t>(h)};
    env->screen = {0, 0, 0, 0};
    env->isinter = env->isrgb24 = env->pad0 = env->pad1 = 0;
    return env;
}
