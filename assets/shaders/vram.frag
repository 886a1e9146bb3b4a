#version 450
layout(location = 0) flat in uvec4 vColour; // leading corner's r, g, b, a
layout(location = 1) flat in uvec2 vWords;  // clut, flags
layout(location = 2) flat in uvec4 vWindow;
layout(location = 3) flat in ivec4 vOrigin;
layout(location = 4) flat in ivec4 vPlane;
layout(location = 5) flat in int vDenominator;
layout(location = 6) flat in float vInverseFactor;
layout(location = 7) flat in ivec4 vColourPlane; // red, green
layout(location = 8) flat in ivec2 vBluePlane;
layout(location = 9) flat in float vInverseDenominator;

layout(set = 2, binding = 0) uniform sampler2D vram;

layout(location = 0) out vec4 outColour;

const int DITHER[16] = int[16](-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2);

// Fetches wrap like the console's address counters, so no page or table reads off the edge.
uint FetchWord(int x, int y)
{
    vec4 t = texelFetch(vram, ivec2(x & 1023, y & 511), 0);
    uvec4 c = uvec4(t * 255.0 + 0.5);
    uvec3 n = (c.rgb * 31u + 127u) / 255u;
    return n.r | (n.g << 5) | (n.b << 10) | (c.a >= 128u ? 0x8000u : 0u);
}

// floor((a dx + b dy) / d) exactly, d > 0. The products may not fit 32 bits, but the float
// estimate (by the reciprocal of d, near enough) is close enough that the remainder does, and
// wrapping arithmetic gives it exactly.
int FloorStep(int a, int b, ivec2 delta)
{
    int d = vDenominator;
    int q = int(floor((float(a) * float(delta.x) + float(b) * float(delta.y)) * vInverseDenominator));
    int r = a * delta.x + b * delta.y - q * d;
    int k = int(floor(float(r) * vInverseDenominator));
    r -= k * d;
    return q + k + (r < 0 ? -1 : 0) + (r >= d ? 1 : 0);
}

// This pixel's centre from the leading corner, in the doubled units of the planes.
ivec2 CentreDelta(void)
{
    ivec2 centre = 2 * ivec2(gl_FragCoord.xy) + 1;
    ivec2 delta = centre - vOrigin.xy;
    delta.x = int(round(float(delta.x) * vInverseFactor));
    return delta;
}

// The texel coordinate at this pixel's centre, exactly, from the triangle's integer plane.
uvec2 TexelAt(ivec2 delta)
{
    int u = vOrigin.z + FloorStep(vPlane.x, vPlane.y, delta);
    int v = vOrigin.w + FloorStep(vPlane.z, vPlane.w, delta);
    return (uvec2(u, v) & vWindow.xy) | vWindow.zw;
}

// The shaded colour at this pixel's centre, rounded down, exactly as for the whole triangle
// wherever the drawing cuts it.
uvec3 ColourAt(ivec2 delta)
{
    if (vColourPlane == ivec4(0) && vBluePlane == ivec2(0)) return vColour.rgb;
    ivec3 step = ivec3(FloorStep(vColourPlane.x, vColourPlane.y, delta),
                       FloorStep(vColourPlane.z, vColourPlane.w, delta),
                       FloorStep(vBluePlane.x, vBluePlane.y, delta));
    return uvec3(clamp(ivec3(vColour.rgb) + step, 0, 255));
}

uint TexelWord(uint flags, uint clut, ivec2 delta)
{
    uvec2 uv = TexelAt(delta);
    uint u = uv.x;
    int page_x = int(flags & 15u) * 64;
    int py = int(flags & 16u) * 16 + int(uv.y);
    uint mode = (flags >> 7) & 3u;
    if (mode >= 2u) return FetchWord(page_x + int(u), py);
    int cx = int(clut & 63u) * 16, cy = int((clut >> 6) & 511u);
    if (mode == 0u) {
        uint word = FetchWord(page_x + int(u >> 2), py);
        return FetchWord(cx + int((word >> ((u & 3u) * 4u)) & 15u), cy);
    }
    uint word = FetchWord(page_x + int(u >> 1), py);
    return FetchWord(cx + int((word >> ((u & 1u) * 8u)) & 255u), cy);
}

vec3 Expand(uvec3 n)
{
    return vec3((n * 255u + 15u) / 31u) / 255.0;
}

void main()
{
    uint clut = vWords.x, flags = vWords.y;
    ivec2 delta = CentreDelta();
    uvec3 colour = ColourAt(delta);
    uvec3 c8;
    bool semi = vColour.a < 192u;
    if ((flags & 0x8000u) != 0u) {
        c8 = colour;
    } else {
        uint word = TexelWord(flags, clut, delta);
        if (word == 0u) discard;
        uvec3 t5 = uvec3(word & 31u, (word >> 5) & 31u, (word >> 10) & 31u);
        // 0x80 is 1.0: a raw texel comes out as it went in.
        c8 = min((t5 * colour) >> 4u, uvec3(255u));
        semi = semi && (word & 0x8000u) != 0u;
    }
    if ((flags & 0x4000u) != 0u) {
        ivec2 p = ivec2(gl_FragCoord.xy) & 3;
        c8 = uvec3(clamp(ivec3(c8) + DITHER[p.y * 4 + p.x], 0, 255));
    }
    uvec3 n = c8 >> 3u;
    if (!semi) {
        outColour = vec4(Expand(n), 1.0);
        return;
    }
    uint mode = (flags >> 5) & 3u;
    if (mode == 0u) {
        // Slightly under a half so an odd sum rounds down, as the console's halving does.
        outColour = vec4(max(Expand(n) * 0.5 - 0.25 / 31.0, 0.0), 0.5);
    } else if (mode == 3u) {
        outColour = vec4(Expand(n >> 2u), 0.0);
    } else {
        outColour = vec4(Expand(n), 0.0);
    }
}
