// The library's global state: start and shut-down, contexts, font faces, pictures, the log
// and the render interface's defaults.
#include "rml_internal.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace Rml {

namespace {

// Holds the state shared by the whole library: interfaces, contexts and loaded pictures.
// Initialise has to come before LoadFontFace and CreateContext, which otherwise log an error and
// fail. Drawing resources go through ActiveRenderInterface, which prefers the interface set by the
// innermost RenderScope and falls back to the global one. Shutdown tears down contexts, then
// pictures, then fonts, so the interfaces must outlive it. The RenderInterface bodies here let a
// renderer leave out the optional features.
SystemInterface g_default_system;
// Never null, as SetSystemInterface swaps null for the default; Log::Message relies on this.
SystemInterface *g_system = &g_default_system;
RenderInterface *g_render;
// Null outside any RenderScope.
RenderInterface *g_current;
bool g_initialised;
Vector<UniquePtr<Context>> g_contexts;

struct ImageEntry {
    TextureHandle texture = 0;
    Vector2i dimensions;
    // The interface that loaded the texture, kept because the handle must be released through the
    // same one.
    RenderInterface *owner = nullptr;
};
std::map<String, ImageEntry> g_images;

} // namespace

// ---- Library ----

bool Initialise()
{
    g_initialised = true;
    return true;
}

void Shutdown()
{
    // Makes a second call, or one without Initialise, do nothing.
    if (!g_initialised) return;
    while (!g_contexts.empty()) g_contexts.pop_back();
    // Needs no scope, since each picture remembers its owner; the fonts below are released through
    // the active interface instead.
    Detail::ReleaseImageTextures();
    {
        Detail::RenderScope scope(g_render);
        Detail::ReleaseFonts(true);
    }
    g_initialised = false;
}

void SetRenderInterface(RenderInterface *render_interface)
{
    // The pointer is only borrowed, so the caller keeps the interface alive.
    g_render = render_interface;
}

RenderInterface *GetRenderInterface()
{
    return g_render;
}

void SetSystemInterface(SystemInterface *system_interface)
{
    g_system = system_interface ? system_interface : &g_default_system;
}

SystemInterface *GetSystemInterface()
{
    return g_system;
}

bool LoadFontFace(Span<const byte> data, const String &family, Style::FontStyle style, Style::FontWeight weight, bool)
{
    // The final bool parameter is unnamed and has no effect.
    if (!g_initialised) {
        Log::Message(Log::LT_ERROR, "Cannot load a font face before the library is initialised");
        return false;
    }
    return Detail::AddFontFace(data, family, style, weight);
}

Context *CreateContext(const String &name, Vector2i dimensions, RenderInterface *render_interface)
{
    // A null interface is accepted when a global one is set; the context then uses whichever is
    // active.
    if (!g_initialised || (!render_interface && !g_render)) {
        Log::Message(Log::LT_ERROR, "Cannot create context '%s': %s", name.c_str(),
                     g_initialised ? "no render interface" : "the library is not initialised");
        return nullptr;
    }
    // Names must be unique because GetContext and RemoveContext find a context by name alone.
    if (GetContext(name)) {
        Log::Message(Log::LT_WARNING, "Cannot create context '%s': the name is taken", name.c_str());
        return nullptr;
    }
    g_contexts.push_back(std::make_unique<Context>(name, dimensions, render_interface));
    // The vector holds owning pointers, so this address survives later additions and ends with
    // RemoveContext or Shutdown.
    return g_contexts.back().get();
}

bool RemoveContext(const String &name)
{
    for (auto it = g_contexts.begin(); it != g_contexts.end(); ++it)
        if ((*it)->GetName() == name) {
            // Destroys the context with its documents. The erase also invalidates the iterator, so
            // the loop must not go on.
            g_contexts.erase(it);
            return true;
        }
    return false;
}

Context *GetContext(const String &name)
{
    for (const auto &c : g_contexts)
        if (c->GetName() == name) return c.get();
    return nullptr;
}

int GetNumContexts()
{
    return int(g_contexts.size());
}

// ---- Log ----

void Log::Message(Type type, const char *format, ...)
{
    // Longer messages are cut to 1023 characters; vsnprintf still writes the terminating zero.
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A negative result means a formatting error, after which the buffer cannot be relied on, so
    // an empty message is logged.
    if (n < 0) text[0] = 0;
    g_system->LogMessage(type, text);
}

SystemInterface::~SystemInterface() = default;

double SystemInterface::GetElapsedTime()
{
    // Set on the first call, so time counts from then and not from program start.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool SystemInterface::LogMessage(Log::Type type, const String &message)
{
    // Indexed by the enum value, so the order must follow Log::Type; values out of range print as
    // log.
    static const char *const k_names[] = {"always", "error", "assert", "warning", "info", "debug"};
    fprintf(stderr, "[ui] %s: %s\n", type >= 0 && type < Log::LT_MAX ? k_names[type] : "log", message.c_str());
    return true;
}

// ---- Render interface defaults: no clip masks, layers, filters or shaders ----

RenderInterface::RenderInterface() = default;
RenderInterface::~RenderInterface() = default;
void RenderInterface::EnableClipMask(bool) {}
void RenderInterface::RenderToClipMask(ClipMaskOperation, CompiledGeometryHandle, Vector2f) {}
void RenderInterface::SetTransform(const Matrix4f *) {}
LayerHandle RenderInterface::PushLayer()
{
    // These defaults return 0 where a handle is expected, having created nothing.
    return 0;
}
void RenderInterface::CompositeLayers(LayerHandle, LayerHandle, BlendMode, Span<const CompiledFilterHandle>) {}
void RenderInterface::PopLayer() {}
TextureHandle RenderInterface::SaveLayerAsTexture()
{
    return 0;
}
CompiledFilterHandle RenderInterface::SaveLayerAsMaskImage()
{
    return 0;
}
CompiledFilterHandle RenderInterface::CompileFilter(const String &, const Dictionary &)
{
    return 0;
}
void RenderInterface::ReleaseFilter(CompiledFilterHandle) {}
CompiledShaderHandle RenderInterface::CompileShader(const String &, const Dictionary &)
{
    return 0;
}
void RenderInterface::RenderShader(CompiledShaderHandle, CompiledGeometryHandle, Vector2f, TextureHandle) {}
void RenderInterface::ReleaseShader(CompiledShaderHandle) {}

namespace Detail {

// Null when neither a scope nor SetRenderInterface has supplied one; ImageTexture checks for that.
RenderInterface *ActiveRenderInterface()
{
    return g_current ? g_current : g_render;
}

RenderScope::RenderScope(RenderInterface *ri) : previous(g_current)
{
    // Null leaves the outer interface in place, so a context without its own can open a scope
    // freely. The destructor restores the previous one either way, which requires scopes to end in
    // reverse order, as locals do.
    if (ri) g_current = ri;
}

RenderScope::~RenderScope()
{
    g_current = previous;
}

// A source that fails to load is remembered, so it is asked for once.
TextureHandle ImageTexture(const String &source, Vector2i *dimensions)
{
    auto found = g_images.find(source);
    if (found == g_images.end()) {
        ImageEntry entry;
        entry.owner = ActiveRenderInterface();
        if (entry.owner && !source.empty()) entry.texture = entry.owner->LoadTexture(entry.dimensions, source);
        if (!entry.texture) {
            // A failed load may have written a size, so it is reset and callers see 0 by 0.
            entry.dimensions = {};
            Log::Message(Log::LT_WARNING, "Could not load picture '%s'", source.c_str());
        }
        found = g_images.emplace(source, entry).first;
    }
    if (dimensions) *dimensions = found->second.dimensions;
    return found->second.texture;
}

void ReleaseImageTextures()
{
    // Failed entries have no texture to release. Clearing the map also forgets the failures, so
    // those sources are tried again.
    for (const auto &[source, entry] : g_images)
        if (entry.texture && entry.owner) entry.owner->ReleaseTexture(entry.texture);
    g_images.clear();
}

} // namespace Detail
} // namespace Rml
