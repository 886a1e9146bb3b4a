/*
 * Builds a drawing environment's commands into the packet it carries, queues that packet and keeps
 * a copy of the whole environment for ReadDrawEnvironment. PutDrawEnv ends the chain after the
 * packet, while DrawOTagEnv links it to an ordering table so the settings come ahead of the
 * table's primitives.
 */
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"

#include <cstring>

static void QueueEnvironment(DrawEnvironment *env, uint64_t next)
{
    env->packet.head.length = static_cast<uint64_t>(BuildEnvironmentSlots(env->packet.slots, env, false));
    // Length and link must both be set before the chain is handed over.
    env->packet.head.next = next;
    jtb.callNow(jtb.enqueueChain, reinterpret_cast<uintptr_t>(&env->packet), 0, 0);
    memcpy(&GpuLibrary.drawEnv, env, sizeof *env);
}

DrawEnvironment *PutDrawEnv(DrawEnvironment *env)
{
    GPU_TRACE("PutDrawEnv(%08x)...\n", GPU_ADDR(env));
    QueueEnvironment(env, PACKET_END);
    return env;
}

DrawEnvironment *DrawOTagEnv(const void *table, DrawEnvironment *env)
{
    GPU_TRACE("DrawOTagEnv(%08x,&08x)...\n", GPU_ADDR(table));
    QueueEnvironment(env, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(table)));
    return env;
}

DrawEnvironment *ReadDrawEnvironment(DrawEnvironment *env)
{
    memcpy(env, &GpuLibrary.drawEnv, sizeof *env);
    return env;
}
