/*
 * Carries out RmlUi's drawing calls on SDL's GPU API, into a texture given by the caller. Draws,
 * scissor and transform changes and releases are queued as commands, while CompileGeometry records
 * its uploads at once. EndFrame then runs the queue in order, so uploads come before the draws
 * that use them, and a release comes after the draws queued ahead of it. GenerateTexture stands
 * apart, with a command buffer of its own. Vertex and index buffers come from a pool and return to
 * it when their geometry is released.
 */
#include "port/ui/render_interface_sdl_gpu.h"

#include <algorithm>
#include <cstring>

extern const unsigned char skv_shader_rml_vert[], skv_shader_rml_colour_frag[], skv_shader_rml_texture_frag[];
extern const std::size_t skv_shader_rml_vert_size, skv_shader_rml_colour_frag_size, skv_shader_rml_texture_frag_size;

using Rml::Log;

// ---- Commands ----

class RenderInterface_SDL_GPU::RenderGeometryCommand : public Command {
  public:
    // Holds bare pointers that are first used in EndFrame. They stay valid until then because
    // releases go through the same queue, behind this command.
    RenderGeometryCommand(const CompiledGeometry *g, Rml::Vector2f t, SDL_GPUTexture *tex)
        : geometry(g), translation(t), texture(tex)
    {
    }
    void Execute(RenderInterface_SDL_GPU &ri) override
    {
        ri.DrawCommand(*geometry, translation, texture);
    }

  private:
    const CompiledGeometry *geometry;
    Rml::Vector2f translation;
    SDL_GPUTexture *texture;
};

// Gives both buffers back to the pool instead of destroying them; only the small record that
// joined them is deleted. Until this runs, RequestBuffer cannot hand the buffers to other
// geometry.
class RenderInterface_SDL_GPU::ReleaseGeometryCommand : public Command {
  public:
    explicit ReleaseGeometryCommand(CompiledGeometry *g) : geometry(g) {}
    void Execute(RenderInterface_SDL_GPU &) override
    {
        geometry->vertices->in_use = false;
        geometry->indices->in_use = false;
        delete geometry;
    }

  private:
    CompiledGeometry *geometry;
};

// Queued so that a draw waiting ahead of it can still bind the texture.
class RenderInterface_SDL_GPU::ReleaseTextureCommand : public Command {
  public:
    explicit ReleaseTextureCommand(SDL_GPUTexture *t) : texture(t) {}
    void Execute(RenderInterface_SDL_GPU &ri) override
    {
        SDL_ReleaseGPUTexture(ri.device, texture);
    }

  private:
    SDL_GPUTexture *texture;
};

class RenderInterface_SDL_GPU::EnableScissorRegionCommand : public Command {
  public:
    explicit EnableScissorRegionCommand(bool e) : enable(e) {}
    void Execute(RenderInterface_SDL_GPU &ri) override
    {
        // Switching on does nothing by itself, as the region comes with SetScissorRegionCommand.
        // Switching off widens the scissor to the whole target, since DrawCommand sets a scissor
        // for each draw.
        if (!enable) ri.scissor = {0, 0, int(ri.target_width), int(ri.target_height)};
    }

  private:
    bool enable;
};

class RenderInterface_SDL_GPU::SetScissorRegionCommand : public Command {
  public:
    explicit SetScissorRegionCommand(Rml::Rectanglei r) : region(r) {}
    void Execute(RenderInterface_SDL_GPU &ri) override
    {
        ri.scissor = {region.Left(), region.Top(), region.Width(), region.Height()};
    }

  private:
    Rml::Rectanglei region;
};

class RenderInterface_SDL_GPU::SetTransformCommand : public Command {
  public:
    // Copies the matrix, because the caller's may be gone by the time the queue runs. A null
    // pointer means no transform.
    SetTransformCommand(const Rml::Matrix4f *m) : matrix(m ? *m : Rml::Matrix4f()), has_matrix(m != nullptr) {}
    void Execute(RenderInterface_SDL_GPU &ri) override
    {
        // The element's matrix is applied first and the projection second, so both reach the
        // shader as one matrix.
        ri.transform = has_matrix ? ri.projection * matrix : ri.projection;
    }

  private:
    Rml::Matrix4f matrix;
    bool has_matrix;
};

// ---- Construction ----

struct ShaderChoice {
    SDL_GPUShaderFormat format;
    const char *entry;
};

// SPIR-V is the only form built here; a device offering none of it gets no shaders.
static bool choose_format(SDL_GPUDevice *device, ShaderChoice *choice)
{
    SDL_GPUShaderFormat formats = SDL_GetGPUShaderFormats(device);
    if (formats & SDL_GPU_SHADERFORMAT_SPIRV) {
        *choice = {SDL_GPU_SHADERFORMAT_SPIRV, "main"};
        return true;
    }
    // CreatePipelines then stops before it makes any shader.
    return false;
}

// The sampler and uniform counts have to match what the shader code declares. A failure is logged
// here, so the caller only needs to test for null.
static SDL_GPUShader *create_shader(SDL_GPUDevice *device, const ShaderChoice &choice, const unsigned char *code,
                                    size_t size, SDL_GPUShaderStage stage, Uint32 samplers, Uint32 uniforms)
{
    SDL_GPUShaderCreateInfo info = {};
    info.code = code;
    info.code_size = size;
    info.entrypoint = choice.entry;
    info.format = choice.format;
    info.stage = stage;
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniforms;
    SDL_GPUShader *shader = SDL_CreateGPUShader(device, &info);
    if (!shader) Log::Message(Log::LT_ERROR, "Failed to create shader: %s", SDL_GetError());
    return shader;
}

static SDL_GPUGraphicsPipeline *create_pipeline(SDL_GPUDevice *device, SDL_GPUTextureFormat format, SDL_GPUShader *vs,
                                                SDL_GPUShader *fs)
{
    // The offsets follow Rml::Vertex: position in bytes 0 to 7, four colour bytes at 8, texture
    // coordinates from 12. The colour bytes reach the shader as values from 0 to 1.
    static const SDL_GPUVertexAttribute attributes[] = {
        {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 0},
        {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM, 8},
        {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 12},
    };
    SDL_GPUVertexBufferDescription buffer = {0, sizeof(Rml::Vertex), SDL_GPU_VERTEXINPUTRATE_VERTEX, 0};
    SDL_GPUColorTargetDescription target = {};
    target.format = format;
    SDL_GPUColorTargetBlendState &b = target.blend_state;
    // The source colour is already multiplied by its alpha, so it is added as it is, and the
    // target is scaled by one minus that alpha. Straight colours would come out too bright at soft
    // edges.
    b.src_color_blendfactor = b.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
    b.dst_color_blendfactor = b.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    b.color_blend_op = b.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
    b.enable_blend = true;
    SDL_GPUGraphicsPipelineCreateInfo info = {};
    info.vertex_shader = vs;
    info.fragment_shader = fs;
    info.vertex_input_state = {&buffer, 1, attributes, 3};
    info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
    info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
    // Triangles are drawn whichever way they wind, so the vertical flip in the projection hides
    // none.
    info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
    info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
    info.target_info.color_target_descriptions = &target;
    info.target_info.num_color_targets = 1;
    return SDL_CreateGPUGraphicsPipeline(device, &info);
}

// Builds one pipeline for plain colour and one for textures, sharing the vertex shader. If one
// fragment shader fails, the other pipeline is still made.
void RenderInterface_SDL_GPU::CreatePipelines(void)
{
    ShaderChoice choice;
    if (!choose_format(device, &choice)) return;
    SDL_GPUShader *vs =
        create_shader(device, choice, skv_shader_rml_vert, skv_shader_rml_vert_size, SDL_GPU_SHADERSTAGE_VERTEX, 0, 2);
    SDL_GPUShader *colour = create_shader(device, choice, skv_shader_rml_colour_frag, skv_shader_rml_colour_frag_size,
                                          SDL_GPU_SHADERSTAGE_FRAGMENT, 0, 0);
    SDL_GPUShader *textured = create_shader(device, choice, skv_shader_rml_texture_frag,
                                            skv_shader_rml_texture_frag_size, SDL_GPU_SHADERSTAGE_FRAGMENT, 1, 0);
    // Pipelines are tied to a target format, so the texture passed to BeginFrame must have the
    // window's swapchain format.
    SDL_GPUTextureFormat format = SDL_GetGPUSwapchainTextureFormat(device, window);
    if (vs && colour) {
        color_pipeline = create_pipeline(device, format, vs, colour);
        if (!color_pipeline) Log::Message(Log::LT_ERROR, "Failed to create color pipeline: %s", SDL_GetError());
    }
    if (vs && textured) {
        texture_pipeline = create_pipeline(device, format, vs, textured);
        if (!texture_pipeline) Log::Message(Log::LT_ERROR, "Failed to create texture pipeline: %s", SDL_GetError());
    }
    // A finished pipeline no longer needs its shaders, so they are released whether or not the
    // pipelines were made.
    for (SDL_GPUShader *s : {vs, colour, textured})
        if (s) SDL_ReleaseGPUShader(device, s);
}

RenderInterface_SDL_GPU::RenderInterface_SDL_GPU(SDL_GPUDevice *device_, SDL_Window *window_)
    : device(device_), window(window_)
{
    // Without a device nothing is created, and CompileGeometry and GenerateTexture return 0.
    if (!device) return;
    CreatePipelines();
    SDL_GPUSamplerCreateInfo info = {};
    info.min_filter = info.mag_filter = SDL_GPU_FILTER_LINEAR;
    info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_LINEAR;
    info.address_mode_u = info.address_mode_v = info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    sampler = SDL_CreateGPUSampler(device, &info);
    if (!sampler) Log::Message(Log::LT_ERROR, "Failed to create sampler: %s", SDL_GetError());
}

RenderInterface_SDL_GPU::~RenderInterface_SDL_GPU()
{
    // Releases still queued must run first: they write to pool entries and need the device, and
    // both are gone or given up further down.
    for (auto &c : commands) c->Execute(*this);
    commands.clear();
    if (!device) return;
    for (auto &e : buffer_pool) {
        SDL_ReleaseGPUTransferBuffer(device, e->upload);
        SDL_ReleaseGPUBuffer(device, e->buffer);
    }
    buffer_pool.clear();
    if (sampler) SDL_ReleaseGPUSampler(device, sampler);
    if (color_pipeline) SDL_ReleaseGPUGraphicsPipeline(device, color_pipeline);
    if (texture_pipeline) SDL_ReleaseGPUGraphicsPipeline(device, texture_pipeline);
}

// ---- Frames and passes ----

void RenderInterface_SDL_GPU::BeginFrame(SDL_GPUCommandBuffer *cmd, SDL_GPUTexture *target_, uint32_t width,
                                         uint32_t height)
{
    command_buffer = cmd;
    target = target_;
    target_width = width;
    target_height = height;
    float w = float(width), h = float(height);
    // Maps pixels with the origin at the top left to clip space, where y points up. With a 1440 x
    // 1320 target, (0, 0) goes to (-1, 1) and (1440, 1320) to (1, -1).
    projection = Rml::Matrix4f::FromColumns({2 / w, 0, 0, 0}, {0, -2 / h, 0, 0}, {0, 0, 0.0001f, 0}, {-1, 1, -0.0f, 1});
    // These two are queued like any other change, so the frame's own draws start from the plain
    // projection and the full target, whatever the last frame left behind.
    SetTransform(nullptr);
    EnableScissorRegion(false);
}

// Must be called before the caller submits the command buffer.
void RenderInterface_SDL_GPU::EndFrame()
{
    // The queue runs before the passes are closed because the draws in it open the render pass.
    // Commands queued between frames run here as well, in their place.
    for (auto &c : commands) c->Execute(*this);
    while (!commands.empty()) commands.pop_back();
    if (copy_pass) SDL_EndGPUCopyPass(copy_pass);
    if (render_pass) SDL_EndGPURenderPass(render_pass);
    copy_pass = nullptr;
    render_pass = nullptr;
    // The caller submits the buffer: nothing may be recorded into it after this.
    command_buffer = nullptr;
    target = nullptr;
}

// SDL allows one open pass per command buffer, so this closes the render pass first. Returns
// false, with a log line, when there is no command buffer or the pass cannot begin.
bool RenderInterface_SDL_GPU::EnsureCopyPass()
{
    if (copy_pass) return true;
    if (render_pass) SDL_EndGPURenderPass(render_pass);
    render_pass = nullptr;
    copy_pass = command_buffer ? SDL_BeginGPUCopyPass(command_buffer) : nullptr;
    if (!copy_pass)
        Log::Message(Log::LT_ERROR, "Failed to begin copy pass: %s",
                     command_buffer ? SDL_GetError() : "no command buffer");
    return copy_pass != nullptr;
}

// The counterpart of EnsureCopyPass. The first draw in the queue closes the copy pass that
// CompileGeometry filled, and later draws find the render pass open.
bool RenderInterface_SDL_GPU::EnsureRenderPass()
{
    if (render_pass) return true;
    if (copy_pass) SDL_EndGPUCopyPass(copy_pass);
    copy_pass = nullptr;
    SDL_GPUColorTargetInfo colour = {};
    colour.texture = target;
    // Keeps what the target already holds, so nothing is cleared here and a reopened pass
    // continues on top of earlier draws.
    colour.load_op = SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    render_pass = command_buffer && target ? SDL_BeginGPURenderPass(command_buffer, &colour, 1, nullptr) : nullptr;
    if (!render_pass)
        Log::Message(Log::LT_ERROR, "Failed to begin render pass: %s",
                     command_buffer ? SDL_GetError() : "no command buffer");
    return render_pass != nullptr;
}

// ---- Geometry ----

RenderInterface_SDL_GPU::GpuBufferEntry *RenderInterface_SDL_GPU::RequestBuffer(uint32_t size, uint32_t usage)
{
    // The pool is sorted by size, so the search starts at the first entry that is large enough and
    // takes the nearest free one of the right usage. Asking for 100 bytes among 64, 128 in use and
    // 256 gives the 256 entry.
    auto first = std::lower_bound(buffer_pool.begin(), buffer_pool.end(), size,
                                  [](const std::unique_ptr<GpuBufferEntry> &e, uint32_t s) { return e->size < s; });
    for (auto it = first; it != buffer_pool.end(); ++it)
        if (!(*it)->in_use && (*it)->usage == usage) return it->get();
    SDL_GPUTransferBufferCreateInfo upload = {SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size, 0};
    SDL_GPUBufferCreateInfo gpu = {usage == USAGE_VERTEX ? SDL_GPU_BUFFERUSAGE_VERTEX : SDL_GPU_BUFFERUSAGE_INDEX, size,
                                   0};
    auto entry = std::make_unique<GpuBufferEntry>();
    entry->upload = SDL_CreateGPUTransferBuffer(device, &upload);
    // The second buffer is tried only if the first exists, and a lone upload buffer is released
    // below, so a half-made entry never enters the pool.
    entry->buffer = entry->upload ? SDL_CreateGPUBuffer(device, &gpu) : nullptr;
    if (!entry->buffer) {
        Log::Message(Log::LT_ERROR, "Failed to create buffer(s): %s", SDL_GetError());
        if (entry->upload) SDL_ReleaseGPUTransferBuffer(device, entry->upload);
        return nullptr;
    }
    entry->usage = usage;
    entry->size = size;
    // Inserting at the search position keeps the order by size. Entries are held by unique_ptr, so
    // pointers kept in compiled geometry stay valid when the pool moves its elements.
    return buffer_pool.insert(first, std::move(entry))->get();
}

static bool fill_transfer(SDL_GPUDevice *device, SDL_GPUTransferBuffer *buffer, const void *data, size_t size)
{
    // Cycling lets SDL supply fresh memory if an earlier frame's upload from this pooled buffer is
    // still pending, so that data is not overwritten.
    void *p = SDL_MapGPUTransferBuffer(device, buffer, true);
    if (!p) return false;
    memcpy(p, data, size);
    SDL_UnmapGPUTransferBuffer(device, buffer);
    return true;
}

// Returns a handle to a new CompiledGeometry, which lives until ReleaseGeometry's command runs. A
// result of 0 means nothing was compiled.
Rml::CompiledGeometryHandle RenderInterface_SDL_GPU::CompileGeometry(Rml::Span<const Rml::Vertex> vertices,
                                                                     Rml::Span<const int> indices)
{
    // Needs an open frame, since the uploads are recorded in its command buffer.
    if (!device || vertices.empty() || indices.empty() || !EnsureCopyPass()) return 0;
    uint32_t vertex_bytes = uint32_t(vertices.size() * sizeof(Rml::Vertex));
    uint32_t index_bytes = uint32_t(indices.size() * sizeof(int));
    GpuBufferEntry *v = RequestBuffer(vertex_bytes, USAGE_VERTEX);
    // The vertex buffer is not marked in use yet, but this request cannot return it because the
    // usage differs.
    GpuBufferEntry *i = v ? RequestBuffer(index_bytes, USAGE_INDEX) : nullptr;
    if (!v || !i) {
        Log::Message(Log::LT_ERROR, "Failed to request buffer(s)");
        return 0;
    }
    if (!fill_transfer(device, v->upload, vertices.data(), vertex_bytes) ||
        !fill_transfer(device, i->upload, indices.data(), index_bytes)) {
        Log::Message(Log::LT_ERROR, "Failed to map transfer buffer(s): %s", SDL_GetError());
        return 0;
    }
    SDL_GPUTransferBufferLocation from = {v->upload, 0};
    SDL_GPUBufferRegion to = {v->buffer, 0, vertex_bytes};
    SDL_UploadToGPUBuffer(copy_pass, &from, &to, false);
    from = {i->upload, 0};
    to = {i->buffer, 0, index_bytes};
    SDL_UploadToGPUBuffer(copy_pass, &from, &to, false);
    // Marked only after both uploads are recorded, so each earlier return leaves the buffers free
    // for the next request.
    v->in_use = i->in_use = true;
    return reinterpret_cast<Rml::CompiledGeometryHandle>(new CompiledGeometry{v, i, int32_t(indices.size())});
}

void RenderInterface_SDL_GPU::DrawCommand(const CompiledGeometry &g, Rml::Vector2f translation, SDL_GPUTexture *texture)
{
    // Reached when the queue runs in the destructor after the last frame has ended.
    if (!command_buffer) {
        Log::Message(Log::LT_ERROR, "Draw skipped: no command buffer");
        return;
    }
    // Geometry without a texture uses the colour pipeline, which has no sampler to bind.
    SDL_GPUGraphicsPipeline *pipeline = texture ? texture_pipeline : color_pipeline;
    if (!pipeline || !EnsureRenderPass()) return;
    SDL_BindGPUGraphicsPipeline(render_pass, pipeline);
    if (texture) {
        SDL_GPUTextureSamplerBinding binding = {texture, sampler};
        SDL_BindGPUFragmentSamplers(render_pass, 0, &binding, 1);
    }
    SDL_GPUBufferBinding vertices = {g.vertices->buffer, 0}, indices = {g.indices->buffer, 0};
    SDL_BindGPUVertexBuffers(render_pass, 0, &vertices, 1);
    SDL_BindGPUIndexBuffer(render_pass, &indices, SDL_GPU_INDEXELEMENTSIZE_32BIT);
    SDL_SetGPUScissor(render_pass, &scissor);
    // Slot 0 takes the 4 x 4 float matrix, 64 bytes, and slot 1 the two translation floats, 8
    // bytes. These are the two uniform buffers declared for the vertex shader.
    SDL_PushGPUVertexUniformData(command_buffer, 0, transform.data(), 64);
    const float translate[2] = {translation.x, translation.y};
    SDL_PushGPUVertexUniformData(command_buffer, 1, translate, 8);
    SDL_DrawGPUIndexedPrimitives(render_pass, Uint32(g.index_count), 1, 0, 0, 0);
}

void RenderInterface_SDL_GPU::RenderGeometry(Rml::CompiledGeometryHandle geometry, Rml::Vector2f translation,
                                             Rml::TextureHandle texture)
{
    // A texture handle of 0 becomes a null pointer, which DrawCommand takes as plain colour.
    commands.push_back(std::make_unique<RenderGeometryCommand>(
        reinterpret_cast<CompiledGeometry *>(geometry), translation, reinterpret_cast<SDL_GPUTexture *>(texture)));
}

void RenderInterface_SDL_GPU::ReleaseGeometry(Rml::CompiledGeometryHandle geometry)
{
    if (!geometry) return;
    commands.push_back(std::make_unique<ReleaseGeometryCommand>(reinterpret_cast<CompiledGeometry *>(geometry)));
}

// ---- Textures ----

Rml::TextureHandle RenderInterface_SDL_GPU::LoadTexture(Rml::Vector2i &, const Rml::String &)
{
    // No image files are read at this level; a derived class overrides this to supply pictures by
    // name.
    return 0;
}

// Uploads RGBA pixels and returns the texture as the handle. It works outside a frame, and each
// failure path releases what was made before it.
Rml::TextureHandle RenderInterface_SDL_GPU::GenerateTexture(Rml::Span<const Rml::byte> source, Rml::Vector2i size)
{
    // The source must hold at least four bytes per pixel, 25536 for an 84 x 76 picture; a shorter
    // one is refused, as the copy below would read past its end.
    if (!device || size.x <= 0 || size.y <= 0 || source.size() < size_t(size.x) * size_t(size.y) * 4) return 0;
    Uint32 bytes = Uint32(size.x) * Uint32(size.y) * 4;
    SDL_GPUTransferBufferCreateInfo info = {SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, bytes, 0};
    SDL_GPUTransferBuffer *upload = SDL_CreateGPUTransferBuffer(device, &info);
    if (!upload) {
        Log::Message(Log::LT_ERROR, "Failed to create transfer buffer: %s", SDL_GetError());
        return 0;
    }
    // The buffer is new, so no cycling is needed.
    void *p = SDL_MapGPUTransferBuffer(device, upload, false);
    if (!p) {
        SDL_Log("Failed to map transfer buffer: %s", SDL_GetError());
        SDL_ReleaseGPUTransferBuffer(device, upload);
        return 0;
    }
    memcpy(p, source.data(), bytes);
    SDL_UnmapGPUTransferBuffer(device, upload);
    SDL_GPUTextureCreateInfo tex = {};
    tex.type = SDL_GPU_TEXTURETYPE_2D;
    tex.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    tex.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    tex.width = Uint32(size.x);
    tex.height = Uint32(size.y);
    tex.layer_count_or_depth = 1;
    tex.num_levels = 1;
    SDL_GPUTexture *texture = SDL_CreateGPUTexture(device, &tex);
    if (!texture) {
        Log::Message(Log::LT_ERROR, "Failed to create texture: %s", SDL_GetError());
        SDL_ReleaseGPUTransferBuffer(device, upload);
        return 0;
    }
    // A separate command buffer, submitted below, puts the upload ahead of the current frame's
    // draws, which the caller submits later.
    SDL_GPUCommandBuffer *cmd = SDL_AcquireGPUCommandBuffer(device);
    if (!cmd) {
        Log::Message(Log::LT_ERROR, "Failed to acquire command buffer: %s", SDL_GetError());
        SDL_ReleaseGPUTransferBuffer(device, upload);
        SDL_ReleaseGPUTexture(device, texture);
        return 0;
    }
    SDL_GPUCopyPass *copy = SDL_BeginGPUCopyPass(cmd);
    if (!copy) {
        Log::Message(Log::LT_ERROR, "Failed to begin copy pass: %s", SDL_GetError());
        SDL_ReleaseGPUTransferBuffer(device, upload);
        SDL_ReleaseGPUTexture(device, texture);
        SDL_CancelGPUCommandBuffer(cmd);
        return 0;
    }
    SDL_GPUTextureTransferInfo from = {upload, 0, Uint32(size.x), Uint32(size.y)};
    SDL_GPUTextureRegion to = {};
    to.texture = texture;
    to.w = Uint32(size.x);
    to.h = Uint32(size.y);
    to.d = 1;
    SDL_UploadToGPUTexture(copy, &from, &to, false);
    // SDL delays the actual freeing until the recorded copy no longer needs the buffer, so it can
    // be released before the submit.
    SDL_ReleaseGPUTransferBuffer(device, upload);
    SDL_EndGPUCopyPass(copy);
    SDL_SubmitGPUCommandBuffer(cmd);
    return reinterpret_cast<Rml::TextureHandle>(texture);
}

void RenderInterface_SDL_GPU::ReleaseTexture(Rml::TextureHandle texture)
{
    if (!texture) return;
    // The texture stays alive until the queue runs, at the next EndFrame or in the destructor.
    commands.push_back(std::make_unique<ReleaseTextureCommand>(reinterpret_cast<SDL_GPUTexture *>(texture)));
}

// ---- State ----

void RenderInterface_SDL_GPU::EnableScissorRegion(bool enable)
{
    // Takes its place among the queued draws, so it affects only those that come after it.
    commands.push_back(std::make_unique<EnableScissorRegionCommand>(enable));
}

void RenderInterface_SDL_GPU::SetScissorRegion(Rml::Rectanglei region)
{
    commands.push_back(std::make_unique<SetScissorRegionCommand>(region));
}

void RenderInterface_SDL_GPU::SetTransform(const Rml::Matrix4f *matrix)
{
    // A null matrix goes back to the bare projection.
    commands.push_back(std::make_unique<SetTransformCommand>(matrix));
}
