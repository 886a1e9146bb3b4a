#version 450
// Video-memory units to clip space. The viewport reaches far past the target on every side
// (VIEW_REACH in the renderer), so the rasteriser never clips a primitive and coverage never
// depends on where one crosses the edge of the target; the scissor bounds the drawing.
layout(location = 0) in ivec2 inPosition;
layout(location = 1) in uvec4 inTexture;  // u, v, clut, flags
layout(location = 2) in vec4 inColour;
layout(location = 3) in uvec4 inWindow;   // and-x, and-y, or-x, or-y
// The planes of the triangle this vertex leads: texel terms, their denominator, colour terms.
layout(location = 4) in ivec4 inPlane;
layout(location = 5) in int inPlaneDenominator;
layout(location = 6) in ivec4 inColourPlane; // red, green
layout(location = 7) in ivec2 inBluePlane;

layout(set = 1, binding = 0) uniform DrawUniforms {
    vec2 offset;
    vec2 halfPixel;
    vec2 targetSize;
};

layout(location = 0) flat out uvec4 vColour; // leading corner's r, g, b, a
layout(location = 1) flat out uvec2 vWords;  // clut, flags
layout(location = 2) flat out uvec4 vWindow;
layout(location = 3) flat out ivec4 vOrigin; // leading corner: doubled target position, u, v
layout(location = 4) flat out ivec4 vPlane;
layout(location = 5) flat out int vDenominator;
layout(location = 6) flat out float vInverseFactor;
layout(location = 7) flat out ivec4 vColourPlane;
layout(location = 8) flat out ivec2 vBluePlane;
layout(location = 9) flat out float vInverseDenominator;

const float REACH = 2048.0;         // video-memory units on each side of the origin
const float MAX_VIEW_HALF = 8192.0; // target pixels: a viewport 16384 wide, as desktop devices allow

void main()
{
    float scale = 0.5 / halfPixel.y, factor = halfPixel.y / halfPixel.x;
    vec2 p = offset + vec2(factor, 1.0) * vec2(inPosition);
    // Only rectangles reach this far; their edges are straight, so clamping keeps their pixels.
    vec2 t = clamp(p, -REACH, REACH) * scale;
    float half_view = min(REACH * scale, MAX_VIEW_HALF);
    gl_Position = vec4(t.x / half_view, -t.y / half_view, 0.0, 1.0);
    vColour = uvec4(inColour * 255.0 + 0.5);
    vWords = inTexture.zw;
    vWindow = inWindow;
    vOrigin = ivec4(round(2.0 * scale * p), inTexture.xy);
    vPlane = inPlane;
    vDenominator = int(round(2.0 * scale)) * inPlaneDenominator;
    vInverseDenominator = 1.0 / float(vDenominator);
    vInverseFactor = 1.0 / factor;
    vColourPlane = inColourPlane;
    vBluePlane = inBluePlane;
}
