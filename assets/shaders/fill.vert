#version 450
layout(location = 0) in ivec2 inPosition;
layout(location = 1) in vec4 inColour;

layout(set = 1, binding = 0) uniform FillUniforms {
    vec2 targetSize;
};

layout(location = 0) out vec4 vColour;

void main()
{
    vec2 p = vec2(inPosition);
    gl_Position = vec4(p.x / targetSize.x * 2.0 - 1.0, 1.0 - p.y / targetSize.y * 2.0, 0.0, 1.0);
    vColour = inColour;
}
