/*
 * Serves as the document library's drawing backend on an SDL_GPU device. Geometry is compiled into
 * pairs of upload and GPU buffers lent from a pool, and the library holds it by handle until it is
 * released. Drawing, scissor, transform and release calls have matching Command classes, whose
 * Execute gets this object back and so works on its state. A frame is bracketed by BeginFrame,
 * which takes the command buffer, target and size, and EndFrame.
 */
#pragma once
// Draws documents of the document library on SDL_GPU: geometry in pooled GPU buffers uploaded
// in one copy pass, every draw and state change recorded and replayed at the end of the frame
// in one render pass.
#include <RmlUi/Core.h>
#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

class RenderInterface_SDL_GPU : public Rml::RenderInterface {
  public:
    struct GpuBufferEntry {
        SDL_GPUTransferBuffer *upload = nullptr;
        SDL_GPUBuffer *buffer = nullptr;
        // SDL fixes a buffer's usage when it is created, so a vertex entry cannot later answer a
        // request for indices.
        uint32_t usage = 0; // USAGE_VERTEX or USAGE_INDEX
        uint32_t size = 0;  // bytes, of both buffers
        bool in_use = false;
    };
    static constexpr uint32_t USAGE_VERTEX = 1, USAGE_INDEX = 2;

    // Points into buffer_pool without owning the entries, so it must not outlive the pool.
    struct CompiledGeometry {
        GpuBufferEntry *vertices = nullptr;
        GpuBufferEntry *indices = nullptr;
        int32_t index_count = 0;
    };

    class Command {
      public:
        // Needed because commands are destroyed through unique_ptr<Command>, that is, through the
        // base type.
        virtual ~Command() = default;
        virtual void Execute(RenderInterface_SDL_GPU &ri) = 0;
    };
    // As nested classes these may use the protected and private members of the interface.
    class RenderGeometryCommand;
    class ReleaseGeometryCommand;
    class ReleaseTextureCommand;
    class EnableScissorRegionCommand;
    class SetScissorRegionCommand;
    class SetTransformCommand;

    RenderInterface_SDL_GPU(SDL_GPUDevice *device, SDL_Window *window);
    ~RenderInterface_SDL_GPU() override;

    void BeginFrame(SDL_GPUCommandBuffer *command_buffer, SDL_GPUTexture *target, uint32_t width, uint32_t height);
    void EndFrame();

    Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex> vertices,
                                                Rml::Span<const int> indices) override;
    void RenderGeometry(Rml::CompiledGeometryHandle geometry, Rml::Vector2f translation,
                        Rml::TextureHandle texture) override;
    void ReleaseGeometry(Rml::CompiledGeometryHandle geometry) override;
    Rml::TextureHandle LoadTexture(Rml::Vector2i &texture_dimensions, const Rml::String &source) override;
    Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte> source, Rml::Vector2i source_dimensions) override;
    void ReleaseTexture(Rml::TextureHandle texture) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(Rml::Rectanglei region) override;
    void SetTransform(const Rml::Matrix4f *transform) override;

    // SDL_GPU allows one open pass per command buffer, so the copy pass has to end before the
    // render pass begins.
    bool EnsureCopyPass();
    bool EnsureRenderPass();

    // What tests look at: the pool in its order, the scissor and transform as last set.
    const std::vector<std::unique_ptr<GpuBufferEntry>> &BufferPool() const
    {
        return buffer_pool;
    }
    SDL_Rect Scissor() const
    {
        return scissor;
    }
    const Rml::Matrix4f &Transform() const
    {
        return transform;
    }
    // The three pointers start null, so this is false until both pipelines and the sampler exist.
    bool Ready() const
    {
        return texture_pipeline && color_pipeline && sampler;
    }

  protected:
    GpuBufferEntry *RequestBuffer(uint32_t size, uint32_t usage);

    SDL_GPUDevice *device;
    SDL_Window *window;
    SDL_GPUGraphicsPipeline *texture_pipeline = nullptr;
    SDL_GPUGraphicsPipeline *color_pipeline = nullptr;
    SDL_GPUSampler *sampler = nullptr;
    SDL_GPUCommandBuffer *command_buffer = nullptr;
    SDL_GPUTexture *target = nullptr;
    uint32_t target_width = 0, target_height = 0;
    SDL_GPURenderPass *render_pass = nullptr;
    SDL_GPUCopyPass *copy_pass = nullptr;
    SDL_Rect scissor = {0, 0, 0, 0};
    // A default Matrix4f is all zeros, not the identity, so this and the projection need a value
    // before they can place a vertex.
    Rml::Matrix4f transform;
    Rml::Matrix4f projection;
    std::vector<std::unique_ptr<Command>> commands;
    // Entries are held by unique_ptr so that their addresses stay put when the vector grows;
    // CompiledGeometry relies on that.
    std::vector<std::unique_ptr<GpuBufferEntry>> buffer_pool;

  private:
    void CreatePipelines(void);
    void DrawCommand(const CompiledGeometry &geometry, Rml::Vector2f translation, SDL_GPUTexture *texture);
};
