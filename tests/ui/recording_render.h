/*
 * Records the calls RmlUi makes on its renderer instead of drawing anything. Compiled geometry and
 * textures get numeric handles, and a recorded draw names them by handle, so a test can look up
 * the vertices or the texture name behind it. A release removes the handle from the live sets
 * only: what was recorded stays readable, and a handle left in a live set was not released.
 * Pictures must be entered in sizes before RmlUi asks for them.
 */
#pragma once
// A render interface that keeps what the document library asks of it.
#include <RmlUi/Core.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class RecordingRender : public Rml::RenderInterface {
  public:
    struct Geometry {
        std::vector<Rml::Vertex> vertices;
        std::vector<int> indices;
    };
    struct Draw {
        Rml::CompiledGeometryHandle geometry;
        Rml::Vector2f translation;
        Rml::TextureHandle texture;
    };

    std::map<Rml::CompiledGeometryHandle, Geometry> geometries; // every one compiled
    std::set<Rml::CompiledGeometryHandle> live;
    std::vector<Draw> draws;
    std::vector<std::string> loads;                     // names asked for
    std::map<Rml::TextureHandle, std::string> textures; // name, or "generated WxH"
    std::set<Rml::TextureHandle> live_textures;
    std::map<std::string, Rml::Vector2i> sizes; // pictures LoadTexture finds

    Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex> v, Rml::Span<const int> i) override
    {
        Rml::CompiledGeometryHandle h = ++next;
        geometries[h] = {{v.begin(), v.end()}, {i.begin(), i.end()}};
        live.insert(h);
        return h;
    }
    void RenderGeometry(Rml::CompiledGeometryHandle g, Rml::Vector2f t, Rml::TextureHandle tex) override
    {
        draws.push_back({g, t, tex});
    }
    void ReleaseGeometry(Rml::CompiledGeometryHandle g) override
    {
        live.erase(g);
    }
    Rml::TextureHandle LoadTexture(Rml::Vector2i &size, const Rml::String &source) override
    {
        loads.push_back(source);
        auto found = sizes.find(source);
        // Zero tells RmlUi that the load failed. The name is already in loads, so failed requests
        // are recorded too.
        if (found == sizes.end()) return 0;
        size = found->second;
        return Add(source);
    }
    Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte>, Rml::Vector2i size) override
    {
        return Add("generated " + std::to_string(size.x) + "x" + std::to_string(size.y));
    }
    void ReleaseTexture(Rml::TextureHandle t) override
    {
        live_textures.erase(t);
    }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(Rml::Rectanglei) override {}

    // The draws of one frame: what Render asked for since the last call.
    std::vector<Draw> TakeDraws()
    {
        std::vector<Draw> d;
        d.swap(draws);
        return d;
    }

  private:
    Rml::TextureHandle Add(const std::string &name)
    {
        Rml::TextureHandle h = ++next;
        textures[h] = name;
        live_textures.insert(h);
        return h;
    }
    // Counts geometry and textures together and is incremented before use: the first handle is 1,
    // which leaves 0 to mean none.
    uintptr_t next = 0;
};
