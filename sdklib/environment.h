#pragma once
// The SDK's initialisers of drawing and display environments.
#include "quon/libgpu/packet.h"

DrawEnvironment *InitDrawEnvironment(DrawEnvironment *env, int x, int y, int w, int h);
DisplayEnvironment *InitDisplayEnvironment(DisplayEnvironment *env, int x, int y, int w, int h);
