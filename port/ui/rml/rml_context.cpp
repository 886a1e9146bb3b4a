// Contexts: their documents, the update (style and layout), drawing, and the pointer.
#include "rml_internal.h"

#include <algorithm>

namespace Rml {

using Detail::S;

namespace Detail {

// Owns a context's documents and style sheets and keeps their styles, layout and hover state up to
// date. Changes merely set the dirty flag; Update recomputes the visible documents later, and
// Render calls it first when the flag is set. Since hover can change styles, Update may run a
// second pass after finding the element under the pointer. The root element is the parent of the
// loaded documents and carries the context pointer. Work that reaches the renderer runs inside a
// RenderScope for the context's own interface.
struct ContextState {
    String name;
    Vector2i dimensions;
    float dp_ratio = 1;
    RenderInterface *render_interface = nullptr;
    Element root{"#root"};
    // Documents hold raw pointers to these sheets; the UniquePtr keeps each address stable while
    // the vector grows.
    Vector<UniquePtr<StyleSheet>> sheets;
    // find_hover asks Update to search for the hovered element after layout. mouse_seen stays
    // false until the first mouse move, so the default position (0, 0) never causes hover by
    // itself.
    bool dirty = true, find_hover = false, mouse_seen = false;
    Element *hover = nullptr;
    Vector2f mouse;
};

// Pass structure as true when elements are replaced, shown or hidden: the hover pointer may then
// refer to a destroyed or hidden element and is dropped. An element outside any context has
// nothing to mark.
void MarkDirty(const Element *e, bool structure)
{
    Context *context = ContextOf(e);
    if (!context) return;
    ContextState &cs = StateOf(context);
    cs.dirty = true;
    if (!structure) return;
    cs.hover = nullptr;
    // The search waits for Update because new elements have no valid boxes until they are laid
    // out.
    cs.find_hover = cs.mouse_seen;
}

RenderInterface *RenderInterfaceOf(const Element *e)
{
    Context *context = ContextOf(e);
    RenderInterface *own = context ? StateOf(context).render_interface : nullptr;
    return own ? own : ActiveRenderInterface();
}

// Returns the deepest element at p, or null. Skipping an element, be it ignored, hidden or display
// none, skips its whole subtree.
static Element *hit(Element *e, Vector2f p, const Element *ignore)
{
    ElementState &st = S(e);
    if (e == ignore || st.is_text || st.style.display == Display::None || (st.is_document && !st.visible))
        return nullptr;
    // Children come before the element's own box, so one that overflows its parent can still be
    // hit. Going backwards lets the later sibling win where two overlap.
    for (auto child = st.children.rbegin(); child != st.children.rend(); ++child)
        if (Element *found = hit(child->get(), p, ignore)) return found;
    const Box &b = st.box;
    // Right and bottom edges are exclusive, so neighbours never share a point: x = 10 with a
    // border width of 20 covers 10 up to but not including 30.
    bool inside = p.x >= b.x && p.y >= b.y && p.x < b.x + b.BorderWidth() && p.y < b.y + b.BorderHeight();
    return inside ? e : nullptr;
}

// Clears the whole tree, then marks the element and all its ancestors, so a hover rule on a
// container holds while the pointer is on a child. Null just clears.
static void set_hover(ContextState &cs, Element *hover)
{
    ForEach(&cs.root, [](Element *e) { S(e).hover = false; });
    for (Element *e = hover; e; e = S(e).parent) S(e).hover = true;
    cs.hover = hover;
}

} // namespace Detail

using Detail::ContextState;

Context::Context(const String &name, Vector2i dimensions, RenderInterface *render_interface)
    : state(std::make_unique<ContextState>())
{
    state->name = name;
    state->dimensions = dimensions;
    state->render_interface = render_interface;
    S(&state->root).context = this;
}

Context::~Context()
{
    Detail::RenderScope scope(state->render_interface);
    // Runs before the state is destroyed, while the elements still exist and the scope directs the
    // release to the right interface.
    Detail::ReleaseGeometry(&state->root);
}

const String &Context::GetName() const
{
    return state->name;
}

Vector2i Context::GetDimensions() const
{
    return state->dimensions;
}

void Context::SetDimensions(Vector2i dimensions)
{
    state->dimensions = dimensions;
    state->dirty = true;
}

void Context::SetDensityIndependentPixelRatio(float dp_ratio)
{
    // Zero, negative and NaN ratios all fail the comparison and become 1.
    state->dp_ratio = dp_ratio > 0 ? dp_ratio : 1;
    state->dirty = true;
}

float Context::GetDensityIndependentPixelRatio() const
{
    return state->dp_ratio;
}

static Element *find_tag(Element *e, const String &tag)
{
    if (S(e).tag == tag) return e;
    for (const auto &child : S(e).children)
        if (Element *found = find_tag(child.get(), tag)) return found;
    return nullptr;
}

ElementDocument *Context::LoadDocumentFromMemory(const String &document_rml, const String &source_url)
{
    Element parsed("#parse");
    String style;
    Element *body = Detail::ParseMarkup(document_rml, &parsed, &style) ? find_tag(&parsed, "body") : nullptr;
    if (!body) {
        Log::Message(Log::LT_ERROR, "Failed to load document %s: no readable <body>", source_url.c_str());
        return nullptr;
    }
    auto document = std::make_unique<ElementDocument>();
    Detail::ElementState &doc = S(document.get()), &from = S(body);
    doc.id = from.id;
    doc.classes = from.classes;
    doc.attributes = from.attributes;
    doc.children = std::move(from.children);
    // The children still point at the parsed body, which is destroyed when this function returns.
    for (const auto &child : doc.children) S(child.get()).parent = document.get();
    doc.source_url = source_url;
    doc.context = this;
    doc.parent = &state->root;
    state->sheets.push_back(std::make_unique<Detail::StyleSheet>());
    doc.sheet = state->sheets.back().get();
    Detail::ParseStyleSheet(style, *doc.sheet);
    ElementDocument *result = document.get();
    // The root takes ownership; the returned pointer stays valid until the document is unloaded or
    // the context goes. The document remains hidden until Show is called.
    S(&state->root).children.push_back(std::move(document));
    state->dirty = true;
    return result;
}

void Context::UnloadDocument(ElementDocument *document)
{
    auto &docs = S(&state->root).children;
    auto found = std::find_if(docs.begin(), docs.end(), [document](const auto &d) { return d.get() == document; });
    if (found == docs.end()) return;
    Detail::RenderScope scope(state->render_interface);
    Detail::ReleaseGeometry(document);
    // Read before the erase, which destroys the document; the sheet goes after it because the
    // document points to it.
    Detail::StyleSheet *sheet = S(document).sheet;
    docs.erase(found);
    std::erase_if(state->sheets, [sheet](const auto &s) { return s.get() == sheet; });
    state->hover = nullptr;
    state->find_hover = state->mouse_seen;
    state->dirty = true;
}

int Context::GetNumDocuments() const
{
    return int(S(&state->root).children.size());
}

ElementDocument *Context::GetDocument(int index)
{
    Element *e = state->root.GetChild(index);
    // LoadDocumentFromMemory puts ElementDocument objects under the root, which the cast relies
    // on. An index out of range gives null.
    return static_cast<ElementDocument *>(e);
}

bool Context::Update()
{
    Detail::RenderScope scope(state->render_interface);
    // Two passes at most: the first lays out and, if asked, finds the hovered element; the second
    // applies the hover styles. The search is not repeated, so a layout that shifts under the
    // pointer cannot loop.
    for (int pass = 0; pass < 2 && state->dirty; pass++) {
        for (const auto &doc : S(&state->root).children) {
            if (!S(doc.get()).visible) continue;
            Detail::ComputeStyles(doc.get(), *S(doc.get()).sheet, state->dp_ratio);
            Detail::LayoutDocument(doc.get(), state->dimensions);
        }
        // Geometry from the previous styles and boxes no longer fits the new layout.
        Detail::ReleaseGeometry(&state->root);
        state->dirty = false;
        if (!state->find_hover) break;
        state->find_hover = false;
        Element *now = GetElementAtPoint(state->mouse);
        Detail::set_hover(*state, now);
        state->dirty = true; // styles may depend on the pointer
    }
    state->dirty = false;
    return true;
}

bool Context::Render()
{
    if (state->dirty) Update();
    Detail::RenderScope scope(state->render_interface);
    Detail::RenderElements(&state->root);
    return true;
}

// Tests against the boxes of the last layout and marks styles dirty only when the hovered element
// changes. Returns true when the pointer is over no element.
bool Context::ProcessMouseMove(int x, int y, int)
{
    state->mouse = Vector2f(float(x), float(y));
    state->mouse_seen = true;
    Element *now = GetElementAtPoint(state->mouse);
    if (now != state->hover) {
        Detail::set_hover(*state, now);
        state->dirty = true;
    }
    return now == nullptr;
}

Element *Context::GetHoverElement()
{
    return state->hover;
}

Element *Context::GetElementAtPoint(Vector2f point, const Element *ignore_element, Element *element) const
{
    // With an element given, the search is confined to its subtree; otherwise documents are tried
    // from last to first.
    if (element) return Detail::hit(element, point, ignore_element);
    auto &docs = S(&state->root).children;
    for (auto doc = docs.rbegin(); doc != docs.rend(); ++doc)
        if (Element *found = Detail::hit(doc->get(), point, ignore_element)) return found;
    return nullptr;
}

namespace Detail {
ContextState &StateOf(Context *context)
{
    return *context->state;
}
} // namespace Detail

} // namespace Rml
