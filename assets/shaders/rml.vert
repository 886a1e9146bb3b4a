#version 450
layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 2) in vec2 inTexCoord;

layout(set = 1, binding = 0) uniform UniformBlockTransform {
    mat4 Transform;
};
layout(set = 1, binding = 1) uniform UniformBlockTranslate {
    vec2 Translate;
};

layout(location = 0) out vec4 vColour;
layout(location = 1) out vec2 vTexCoord;

void main()
{
    vColour = inColour;
    vTexCoord = inTexCoord;
    gl_Position = Transform * vec4(inPosition + Translate, 0.0, 1.0);
}
