// Geometry of each element (background, gradient, borders, picture, text), compiled once per
// layout and drawn at the element's position.
#include "rml_internal.h"

namespace Rml::Detail {

// c0 is the top left colour and c1 the bottom right; horizontal decides which of them the other
// two corners take. An empty size adds nothing, so callers need not test for borders of zero
// width.
static void quad(Vector<Vertex> &v, Vector<int> &idx, float x, float y, float w, float h, ColourbPremultiplied c0,
                 ColourbPremultiplied c1, bool horizontal, Vector2f uv0 = {}, Vector2f uv1 = {})
{
    if (w <= 0 || h <= 0) return;
    int base = int(v.size());
    ColourbPremultiplied right = horizontal ? c1 : c0, bottom = horizontal ? c0 : c1;
    v.push_back({{x, y}, c0, uv0});
    v.push_back({{x + w, y}, right, {uv1.x, uv0.y}});
    v.push_back({{x + w, y + h}, c1, uv1});
    v.push_back({{x, y + h}, bottom, {uv0.x, uv1.y}});
    // Indices count from the vertices already in v, so several quads share one mesh: the second
    // quad gets 4, 5, 6, 4, 6, 7.
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
}

// Turns the collected vertices into one mesh of the element and empties both lists for the next.
// Vertices are relative to the box, whose position is stored as the mesh's translation. Meshes are
// drawn in the order they are added here.
static void compile(ElementState &st, Vector<Vertex> &v, Vector<int> &idx, TextureHandle texture, FontInstance *font)
{
    RenderInterface *ri = ActiveRenderInterface();
    if (v.empty() || !ri) return;
    CompiledGeometryHandle g = ri->CompileGeometry(Span<const Vertex>(v), Span<const int>(idx));
    if (g) st.meshes.push_back({g, texture, font, {st.box.x, st.box.y}});
    v.clear();
    idx.clear();
}

static void build_box(Element *e, Vector<Vertex> &v, Vector<int> &idx)
{
    ElementState &st = S(e);
    const ComputedStyle &cs = st.style;
    const Box &b = st.box;
    float w = b.BorderWidth(), h = b.BorderHeight();
    // The sides are indexed top, right, bottom, left, so the area inside the borders starts at
    // (border[3], border[0]).
    float px = b.border[3], py = b.border[0];
    float pw = w - b.border[1] - b.border[3], ph = h - b.border[0] - b.border[2];
    if (cs.background.alpha)
        quad(v, idx, px, py, pw, ph, cs.background.ToPremultiplied(), cs.background.ToPremultiplied(), true);
    if (cs.gradient != Gradient::None)
        quad(v, idx, px, py, pw, ph, cs.gradient_from.ToPremultiplied(), cs.gradient_to.ToPremultiplied(),
             cs.gradient == Gradient::Horizontal);
    ColourbPremultiplied bc = cs.border_colour.ToPremultiplied();
    if (bc.alpha) {
        quad(v, idx, 0, 0, w, b.border[0], bc, bc, true);
        quad(v, idx, 0, h - b.border[2], w, b.border[2], bc, bc, true);
        // The side borders run between the top and bottom ones, so a translucent colour is not
        // laid twice on the corners.
        quad(v, idx, 0, b.border[0], b.border[3], h - b.border[0] - b.border[2], bc, bc, true);
        quad(v, idx, w - b.border[1], b.border[0], b.border[1], h - b.border[0] - b.border[2], bc, bc, true);
    }
    // The picture needs a texture of its own, so the box is closed off as a separate mesh, drawn
    // beneath it.
    compile(st, v, idx, 0, nullptr);
    if (st.tag != "img") return;
    TextureHandle texture = ImageTexture(e->GetAttribute("src", ""), nullptr);
    if (!texture) return;
    ColourbPremultiplied white(255, 255, 255, 255);
    quad(v, idx, px + b.padding[3], py + b.padding[0], b.width, b.height, white, white, true, {0, 0}, {1, 1});
    compile(st, v, idx, texture, nullptr);
}

static void build_text(Element *e, Vector<Vertex> &v, Vector<int> &idx)
{
    ElementState &st = S(e);
    // The size is rounded to the nearest whole number: 15.5 asks for 16, 15.4 for 15.
    FontInstance *font = FindFont(st.style.font_family, st.style.font_weight, int(st.style.font_size + 0.5f));
    if (!font) return;
    ColourbPremultiplied colour = st.style.colour.ToPremultiplied();
    // Fragment positions share the box's coordinate space; taking the box position off here
    // balances the translation that compile stores.
    for (const TextFragment &f : st.fragments)
        BuildTextGeometry(font, f.text, {f.x - st.box.x, f.baseline - st.box.y}, colour, v, idx);
    compile(st, v, idx, 0, font);
}

// Parents come before their children, so children paint over them. A hidden element takes its
// whole subtree with it. Text nodes are not asked for their own display value.
static void visit_shown(Element *e, const std::function<void(Element *)> &fn)
{
    ElementState &st = S(e);
    if ((st.is_document && !st.visible) || (!st.is_text && st.style.display == Display::None)) return;
    fn(e);
    for (const auto &child : st.children) visit_shown(child.get(), fn);
}

void RenderElements(Element *root)
{
    RenderInterface *ri = ActiveRenderInterface();
    if (!ri) return;
    Vector<Vertex> v;
    Vector<int> idx;
    // Everything is built before anything is drawn, so each atlas is made at most once a frame.
    auto build = [&](Element *e) {
        ElementState &st = S(e);
        if (st.geometry_built) return;
        // Set before building, so an element whose font or picture was not available is not tried
        // again until the flag is cleared.
        st.geometry_built = true;
        if (st.is_text)
            build_text(e, v, idx);
        else
            build_box(e, v, idx);
    };
    auto draw = [&](Element *e) {
        // A text mesh holds its font instead of a texture, so the texture is asked for only now,
        // after the document's text has been built.
        for (const Mesh &m : S(e).meshes)
            ri->RenderGeometry(m.geometry, m.translation, m.font ? FontTexture(m.font) : m.texture);
    };
    // Each document is built and drawn before the next, so later documents lie over earlier ones.
    // The root itself is not drawn.
    for (const auto &doc : S(root).children) {
        visit_shown(doc.get(), build);
        visit_shown(doc.get(), draw);
    }
}

// The meshes hold only handles, so they go back to the render interface before the list is
// cleared. Resetting the flag makes the next RenderElements build the element again.
void ReleaseGeometry(Element *root)
{
    RenderInterface *ri = ActiveRenderInterface();
    ForEach(root, [ri](Element *e) {
        ElementState &st = S(e);
        for (const Mesh &m : st.meshes)
            if (ri) ri->ReleaseGeometry(m.geometry);
        st.meshes.clear();
        st.geometry_built = false;
    });
}

} // namespace Rml::Detail
