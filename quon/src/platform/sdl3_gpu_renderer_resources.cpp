/*
 * Creates and destroys the GPU objects kept in the global Renderer: two VRAM-sized textures, a
 * sampler, vertex and index buffers, transfer buffers and four pipelines. CreateGpuResources
 * stores the device first, because the helpers read it from Renderer, then builds the objects,
 * zeroes the textures and sets ready last. The helpers leave whatever they managed to create in
 * Renderer, so a failure at any step is undone by ReleaseGpuResources, which tests each handle
 * before releasing it. That same function serves normal shutdown and returns Renderer to its
 * initial state.
 */
#include "platform/sdl3_gpu_renderer.h"
#include "quon/log/log.h"

#include <cstddef>
#include <initializer_list>

// SPIR-V code and byte sizes for two vertex and fragment pairs: the vram pair feeds the three
// console pipelines, the fill pair feeds the clear pipeline.
extern const unsigned char skv_shader_vram_vert[];
extern const std::size_t skv_shader_vram_vert_size;
extern const unsigned char skv_shader_vram_frag[];
extern const std::size_t skv_shader_vram_frag_size;
extern const unsigned char skv_shader_fill_vert[];
extern const std::size_t skv_shader_fill_vert_size;
extern const unsigned char skv_shader_fill_frag[];
extern const std::size_t skv_shader_fill_frag_size;

// Makes a single-layer, single-level texture. Returns null on failure without logging, so the
// caller must test the result and report it.
SDL_GPUTexture *CreateRgba8Texture(SDL_GPUDevice *device, Uint32 width, Uint32 height, SDL_GPUTextureUsageFlags usage)
{
    SDL_GPUTextureCreateInfo info = {};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    info.usage = usage;
    info.width = width;
    info.height = height;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    info.sample_count = SDL_GPU_SAMPLECOUNT_1;
    return SDL_CreateGPUTexture(device, &info);
}

// Both VRAM textures get the same size and format, which lets copies between them use the same
// coordinates on either side.
static SDL_GPUTexture *CreateVramTexture(SDL_GPUTextureUsageFlags usage)
{
    return CreateRgba8Texture(Renderer.device, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, usage);
}

// Like CreateTransfer, returns null without logging; CreateObjects tests the handles in groups and
// logs once for each group.
static SDL_GPUBuffer *CreateBuffer(SDL_GPUBufferUsageFlags usage, Uint32 size)
{
    SDL_GPUBufferCreateInfo info = {};
    info.usage = usage;
    info.size = size;
    return SDL_CreateGPUBuffer(Renderer.device, &info);
}

static SDL_GPUTransferBuffer *CreateTransfer(SDL_GPUTransferBufferUsage usage, Uint32 size)
{
    SDL_GPUTransferBufferCreateInfo info = {};
    info.usage = usage;
    info.size = size;
    return SDL_CreateGPUTransferBuffer(Renderer.device, &info);
}

// The sampler and uniform buffer counts must agree with what the shader code declares, since SDL
// lays out the bindings from these numbers. Returns null after logging on failure.
static SDL_GPUShader *CreateShader(const unsigned char *code, size_t size, SDL_GPUShaderStage stage, Uint32 samplers,
                                   Uint32 uniforms)
{
    SDL_GPUShaderCreateInfo info = {};
    info.code = code;
    info.code_size = size;
    info.entrypoint = "main";
    info.format = SDL_GPU_SHADERFORMAT_SPIRV;
    info.stage = stage;
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniforms;
    SDL_GPUShader *shader = SDL_CreateGPUShader(Renderer.device, &info);
    if (!shader) QUON_LOGE("SDL_CreateGPUShader: %s", SDL_GetError());
    return shader;
}

// One blend equation, with colour and alpha kept apart so that a mode can change colour and still
// leave the destination's alpha alone, as k_subtract does.
struct BlendFactors {
    SDL_GPUBlendFactor srcColour, dstColour;
    SDL_GPUBlendOp colourOp;
    SDL_GPUBlendFactor srcAlpha, dstAlpha;
    SDL_GPUBlendOp alphaOp;
};

// Each entry is shader location, buffer slot, format and byte offset. Slot 0 reads RendererVertex
// and slot 1 reads TrianglePlane. The offsets are plain numbers, so a change to the layout of
// either struct must be repeated here: in slot 1, for example, four ints fill bytes 0 to 15 and
// the next attribute starts at 16.
static const SDL_GPUVertexAttribute k_vram_attributes[] = {
    {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_SHORT2, 0},       {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_USHORT4, 4},
    {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 12}, {3, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4, 16},
    {4, 1, SDL_GPU_VERTEXELEMENTFORMAT_INT4, 0},         {5, 1, SDL_GPU_VERTEXELEMENTFORMAT_INT, 16},
    {6, 1, SDL_GPU_VERTEXELEMENTFORMAT_INT4, 20},        {7, 1, SDL_GPU_VERTEXELEMENTFORMAT_INT2, 36},
};

// Reads the same RendererVertex as above but takes only position and colour. Location 1 here is
// the colour at byte 12, not the four shorts at byte 4.
static const SDL_GPUVertexAttribute k_fill_attributes[] = {
    {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_SHORT2, 0},
    {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 12},
};

// Shared by all four pipelines. A null blend leaves blending disabled, so the fragment output
// overwrites the target. The descriptions are locals passed by pointer, which works because SDL
// needs them only during the create call.
static SDL_GPUGraphicsPipeline *CreatePipeline(SDL_GPUShader *vs, SDL_GPUShader *fs,
                                               const SDL_GPUVertexAttribute *attrs, Uint32 attr_count,
                                               Uint32 buffer_count, SDL_GPUPrimitiveType type,
                                               const BlendFactors *blend)
{
    SDL_GPUVertexBufferDescription buffers[2] = {};
    // Both slots are always described, but buffer_count decides how many SDL looks at; the fill
    // pipeline passes 1 and slot 1 is ignored.
    buffers[0].pitch = sizeof(RendererVertex);
    buffers[1].slot = 1;
    buffers[1].pitch = sizeof(TrianglePlane);
    SDL_GPUColorTargetDescription target = {};
    // Must match the format used by CreateRgba8Texture, because a pipeline can only draw to
    // targets of the format it was built for.
    target.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    if (blend) {
        SDL_GPUColorTargetBlendState &b = target.blend_state;
        b.src_color_blendfactor = blend->srcColour;
        b.dst_color_blendfactor = blend->dstColour;
        b.color_blend_op = blend->colourOp;
        b.src_alpha_blendfactor = blend->srcAlpha;
        b.dst_alpha_blendfactor = blend->dstAlpha;
        b.alpha_blend_op = blend->alphaOp;
        b.enable_blend = true;
    }
    SDL_GPUGraphicsPipelineCreateInfo info = {};
    info.vertex_shader = vs;
    info.fragment_shader = fs;
    info.vertex_input_state.vertex_buffer_descriptions = buffers;
    info.vertex_input_state.num_vertex_buffers = buffer_count;
    info.vertex_input_state.vertex_attributes = attrs;
    info.vertex_input_state.num_vertex_attributes = attr_count;
    info.primitive_type = type;
    info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
    // With culling off, triangles are drawn whichever way their vertices wind.
    info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
    info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
    info.target_info.color_target_descriptions = &target;
    info.target_info.num_color_targets = 1;
    return SDL_CreateGPUGraphicsPipeline(Renderer.device, &info);
}

// Result = source + destination x (1 - source alpha). Source alpha therefore sets how much of the
// destination survives: 1 replaces it, 0.5 adds the source to half of it, and 0 adds the source to
// all of it.
static const BlendFactors k_standard = {
    SDL_GPU_BLENDFACTOR_ONE, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDOP_ADD,
    SDL_GPU_BLENDFACTOR_ONE, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDOP_ADD,
};
// destination - source x (1 - source alpha); the destination's mask is kept.
static const BlendFactors k_subtract = {
    SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
    SDL_GPU_BLENDFACTOR_ONE,
    SDL_GPU_BLENDOP_REVERSE_SUBTRACT,
    SDL_GPU_BLENDFACTOR_ZERO,
    SDL_GPU_BLENDFACTOR_ONE,
    SDL_GPU_BLENDOP_ADD,
};
// Mixes by source alpha: 1 writes the source and 0 leaves the destination as it was, in colour and
// in alpha alike. Unlike k_standard, a source with alpha 0 adds nothing.
static const BlendFactors k_opaque_texel = {
    SDL_GPU_BLENDFACTOR_SRC_ALPHA, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDOP_ADD,
    SDL_GPU_BLENDFACTOR_SRC_ALPHA, SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_GPU_BLENDOP_ADD,
};

// The 8 and 2 are the entry count of k_vram_attributes and the number of slots it uses; they must
// change together with that table.
static SDL_GPUGraphicsPipeline *CreateConsolePipeline(SDL_GPUShader *vs, SDL_GPUShader *fs, const BlendFactors *blend)
{
    SDL_GPUGraphicsPipeline *p =
        CreatePipeline(vs, fs, k_vram_attributes, 8, 2, SDL_GPU_PRIMITIVETYPE_TRIANGLELIST, blend);
    if (!p) QUON_LOGE("SDL_CreateGPUGraphicsPipeline: %s", SDL_GetError());
    return p;
}

// A triangle strip turns the four corners written by FillRect into a rectangle without an index
// buffer. No blending, so a fill replaces colour and alpha.
static SDL_GPUGraphicsPipeline *CreateClearPipeline(SDL_GPUShader *vs, SDL_GPUShader *fs)
{
    SDL_GPUGraphicsPipeline *p =
        CreatePipeline(vs, fs, k_fill_attributes, 2, 1, SDL_GPU_PRIMITIVETYPE_TRIANGLESTRIP, nullptr);
    if (!p) QUON_LOGE("SDL_CreateGPUGraphicsPipeline: %s", SDL_GetError());
    return p;
}

// Succeeds only if all four shaders and all four pipelines exist. Pipelines made before a failure
// stay in Renderer for ReleaseGpuResources to free.
static bool CreatePipelines(void)
{
    // The order matters below: entries 0 and 1 are the vram pair, 2 and 3 the fill pair. Each
    // vertex shader has one uniform buffer, and only the vram fragment shader has a sampler.
    SDL_GPUShader *shaders[4] = {
        CreateShader(skv_shader_vram_vert, skv_shader_vram_vert_size, SDL_GPU_SHADERSTAGE_VERTEX, 0, 1),
        CreateShader(skv_shader_vram_frag, skv_shader_vram_frag_size, SDL_GPU_SHADERSTAGE_FRAGMENT, 1, 0),
        CreateShader(skv_shader_fill_vert, skv_shader_fill_vert_size, SDL_GPU_SHADERSTAGE_VERTEX, 0, 1),
        CreateShader(skv_shader_fill_frag, skv_shader_fill_frag_size, SDL_GPU_SHADERSTAGE_FRAGMENT, 0, 0),
    };
    bool all = shaders[0] && shaders[1] && shaders[2] && shaders[3];
    if (all) {
        Renderer.standard = CreateConsolePipeline(shaders[0], shaders[1], &k_standard);
        Renderer.subtract = CreateConsolePipeline(shaders[0], shaders[1], &k_subtract);
        Renderer.opaqueTexel = CreateConsolePipeline(shaders[0], shaders[1], &k_opaque_texel);
        Renderer.clear = CreateClearPipeline(shaders[2], shaders[3]);
    }
    // Runs on success and on failure alike. Finished pipelines no longer need the shader objects,
    // and the null test covers shaders that could not be created.
    for (SDL_GPUShader *s : shaders)
        if (s) SDL_ReleaseGPUShader(Renderer.device, s);
    return all && Renderer.standard && Renderer.subtract && Renderer.opaqueTexel && Renderer.clear;
}

// GPU textures start undefined; zeroed, runs and hashes repeat.
static bool ClearVramTextures(void)
{
    // Uses a command buffer of its own instead of Renderer.cmd, since it is submitted and waited
    // for right here.
    SDL_GPUCommandBuffer *cmd = SDL_AcquireGPUCommandBuffer(Renderer.device);
    if (!cmd) {
        QUON_LOGE("SDL_AcquireGPUCommandBuffer: %s", SDL_GetError());
        return false;
    }
    SDL_GPUColorTargetInfo colour = {};
    colour.texture = Renderer.vram;
    colour.clear_color = {0.0f, 0.0f, 0.0f, 0.0f};
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    // The pass draws nothing; beginning it with the clear load operation is what zeroes the
    // texture.
    SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cmd, &colour, 1, nullptr));
    // The sampling texture is not created as a colour target, so a render pass cannot clear it. It
    // receives its zeros as a copy of the VRAM texture.
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureLocation from = {}, to = {};
    from.texture = Renderer.vram;
    to.texture = Renderer.sampling;
    SDL_CopyGPUTextureToTexture(copy, &from, &to, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, 1, false);
    SDL_EndGPUCopyPass(copy);
    SDL_GPUFence *fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    if (!fence) return false;
    // Blocks until the GPU is done, so both textures hold zeros before CreateGpuResources sets
    // ready.
    SDL_WaitForGPUFences(Renderer.device, true, &fence, 1);
    SDL_ReleaseGPUFence(Renderer.device, fence);
    return true;
}

// Stops at the first group that fails and returns false without freeing anything; the caller does
// the cleanup.
static bool CreateObjects(void)
{
    // Drawing goes to vram, while sampling is a second copy to read texels from, because a texture
    // cannot be sampled in the pass that renders to it.
    Renderer.vram = CreateVramTexture(SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
    Renderer.sampling = CreateVramTexture(SDL_GPU_TEXTUREUSAGE_SAMPLER);
    if (!Renderer.vram || !Renderer.sampling) {
        QUON_LOGE("SDL_CreateGPUTexture: %s", SDL_GetError());
        return false;
    }
    // Nearest filtering returns stored texels unmixed, and clamping stops coordinates past an edge
    // from wrapping to the other side.
    SDL_GPUSamplerCreateInfo sampler = {};
    sampler.min_filter = SDL_GPU_FILTER_NEAREST;
    sampler.mag_filter = SDL_GPU_FILTER_NEAREST;
    sampler.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
    sampler.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    sampler.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    sampler.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    Renderer.sampler = SDL_CreateGPUSampler(Renderer.device, &sampler);
    if (!Renderer.sampler) {
        QUON_LOGE("SDL_CreateGPUSampler: %s", SDL_GetError());
        return false;
    }
    // The vertex buffer is as large as the part of the staging buffer that lies before the
    // indices. Indices take 2 bytes each. Fills have their own four-vertex buffer, so they do not
    // overwrite batched geometry.
    Renderer.vertexBuffer = CreateBuffer(SDL_GPU_BUFFERUSAGE_VERTEX, STAGING_INDEX_OFFSET);
    Renderer.indexBuffer = CreateBuffer(SDL_GPU_BUFFERUSAGE_INDEX, STAGING_INDICES * 2);
    Renderer.fillQuadBuffer = CreateBuffer(SDL_GPU_BUFFERUSAGE_VERTEX, 4 * sizeof(RendererVertex));
    Renderer.planeBuffer = CreateBuffer(SDL_GPU_BUFFERUSAGE_VERTEX, STAGING_VERTICES * sizeof(TrianglePlane));
    if (!Renderer.vertexBuffer || !Renderer.indexBuffer || !Renderer.fillQuadBuffer || !Renderer.planeBuffer) {
        QUON_LOGE("SDL_CreateGPUBuffer: %s", SDL_GetError());
        return false;
    }
    Renderer.staging = CreateTransfer(SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, STAGING_BYTES);
    // Image transfers have a separate buffer for each direction. Draw_LoadImage and
    // Draw_StoreImage check their sizes against the VRAM size before using them.
    Renderer.imageUpload = CreateTransfer(SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, VRAM_TEXTURE_BYTES);
    Renderer.imageDownload = CreateTransfer(SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, VRAM_TEXTURE_BYTES);
    if (!Renderer.staging || !Renderer.imageUpload || !Renderer.imageDownload) {
        QUON_LOGE("SDL_CreateGPUTransferBuffer: %s", SDL_GetError());
        return false;
    }
    return CreatePipelines();
}

// Calling it again once ready returns true and keeps the first device, even if another one is
// passed. A null device fails without touching Renderer.
bool CreateGpuResources(SDL_GPUDevice *device)
{
    if (Renderer.ready) return true;
    if (!device) return false;
    Renderer.device = device;
    if (!CreateObjects() || !ClearVramTextures()) {
        ReleaseGpuResources();
        return false;
    }
    Draw.drawMode = 0;
    // Set last, because other code takes ready to mean that every handle exists.
    Renderer.ready = 1;
    return true;
}

// Returns at once if no device was stored, so a second call does nothing. Unsubmitted commands are
// cancelled and pending downloads waited for before the objects they use are released.
void ReleaseGpuResources(void)
{
    SDL_GPUDevice *d = Renderer.device;
    if (!d) return;
    if (Renderer.cmd) SDL_CancelGPUCommandBuffer(Renderer.cmd);
    ReleaseReadbackFences();
    // Drops the queued downloads without converting them, so their destination buffers are not
    // written.
    Readbacks = ReadbackList{};
    for (SDL_GPUGraphicsPipeline *p : {Renderer.standard, Renderer.subtract, Renderer.opaqueTexel, Renderer.clear})
        if (p) SDL_ReleaseGPUGraphicsPipeline(d, p);
    for (SDL_GPUTransferBuffer *t : {Renderer.staging, Renderer.imageUpload, Renderer.imageDownload})
        if (t) SDL_ReleaseGPUTransferBuffer(d, t);
    for (SDL_GPUBuffer *b :
         {Renderer.vertexBuffer, Renderer.indexBuffer, Renderer.fillQuadBuffer, Renderer.planeBuffer})
        if (b) SDL_ReleaseGPUBuffer(d, b);
    if (Renderer.sampler) SDL_ReleaseGPUSampler(d, Renderer.sampler);
    if (Renderer.vram) SDL_ReleaseGPUTexture(d, Renderer.vram);
    if (Renderer.sampling) SDL_ReleaseGPUTexture(d, Renderer.sampling);
    // Clears the device, the handles and ready together, so a later CreateGpuResources starts
    // afresh.
    Renderer = RendererResources{};
    ResetStaging();
}
