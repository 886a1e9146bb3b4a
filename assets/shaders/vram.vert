#version 450
// Video-memory units to clip space over the target; clip-space +y is up, so row 0 is y = +1.
layout(location = 0) in ivec2 inPosition;
layout(location = 1) in uvec4 inTexture;  // u, v, clut, flags
layout(location = 2) in vec4 inColour;
layout(location = 3) in uvec4 inWindow;   // and-x, and-y, or-x, or-y

layout(set = 1, binding = 0) uniform DrawUniforms {
    vec2 offset;
    vec2 halfPixel;
    vec2 targetSize;
};

layout(location = 0) out vec4 vColour;
layout(location = 1) out vec2 vTexel;
layout(location = 2) flat out uvec2 vWords;  // clut, flags
layout(location = 3) flat out uvec4 vWindow;

void main()
{
    // Corners sit on pixel edges, so a pixel is covered when its centre is inside.
    vec2 p = vec2(inPosition) + offset;
    gl_Position = vec4(p.x / targetSize.x * 2.0 - 1.0, 1.0 - p.y / targetSize.y * 2.0, 0.0, 1.0);
    vColour = inColour;
    vTexel = vec2(inTexture.xy);
    vWords = inTexture.zw;
    vWindow = inWindow;
}
