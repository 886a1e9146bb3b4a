#version 450
layout(location = 0) in vec4 vColour;
layout(location = 1) in vec2 vTexCoord;
layout(location = 0) out vec4 outColour;

layout(set = 2, binding = 0) uniform sampler2D Texture;

void main()
{
    outColour = vColour * texture(Texture, vTexCoord);
}
