// Elements, text and documents: the tree and its queries.
#include "rml_internal.h"

#include <algorithm>

namespace Rml {

using Detail::S;

// Implements the element tree: each element owns its children and holds a plain pointer to its
// parent. Setters alter the state and call MarkDirty, so styles and layout catch up at the
// context's next Update, and the size and position getters report the last layout until then.
// Lookups for the document or context climb the parent pointers, while GetElementById and ForEach
// go down depth first.
Element::Element(const String &tag) : state(std::make_unique<Detail::ElementState>())
{
    state->tag = tag;
}

// Defaulted here, where ElementState is a complete type, as its unique_ptr needs for deletion.
Element::~Element() = default;

const String &Element::GetTagName() const
{
    return state->tag;
}

const String &Element::GetId() const
{
    return state->id;
}

void Element::SetId(const String &id)
{
    state->id = id;
    Detail::MarkDirty(this);
}

void Element::SetClass(const String &name, bool activate)
{
    auto &c = state->classes;
    auto found = std::find(c.begin(), c.end(), name);
    // Returns when the class is already in the wanted state. This prevents duplicates and needless
    // layout, and guarantees that found is valid for the erase.
    if (activate == (found != c.end())) return;
    if (activate)
        c.push_back(name);
    else
        c.erase(found);
    Detail::MarkDirty(this);
}

bool Element::IsClassSet(const String &name) const
{
    return std::find(state->classes.begin(), state->classes.end(), name) != state->classes.end();
}

String Element::GetClassNames() const
{
    String all;
    for (const String &c : state->classes) all += (all.empty() ? "" : " ") + c;
    return all;
}

// Hover is the one name recognised; others give false.
bool Element::IsPseudoClassSet(const String &pseudo_class) const
{
    return pseudo_class == "hover" && state->hover;
}

bool Element::HasAttribute(const String &name) const
{
    for (const auto &a : state->attributes)
        if (a.first == name) return true;
    return false;
}

String Element::GetAttribute(const String &name, const String &default_value) const
{
    // If a name occurs twice, the first entry wins.
    for (const auto &a : state->attributes)
        if (a.first == name) return a.second;
    return default_value;
}

Element *Element::GetParentNode() const
{
    return state->parent;
}

int Element::GetNumChildren() const
{
    return int(state->children.size());
}

Element *Element::GetChild(int index) const
{
    return index >= 0 && index < GetNumChildren() ? state->children[size_t(index)].get() : nullptr;
}

ElementDocument *Element::GetOwnerDocument() const
{
    // Starts at the element itself, so a document is its own owner.
    for (const Element *e = this; e; e = S(e).parent)
        if (S(e).is_document) return static_cast<ElementDocument *>(const_cast<Element *>(e));
    return nullptr;
}

Context *Element::GetContext() const
{
    return Detail::ContextOf(this);
}

// Searches descendants but not the element itself, in document order; with duplicate ids the first
// is returned.
Element *Element::GetElementById(const String &id)
{
    for (const auto &child : state->children) {
        if (S(child.get()).id == id) return child.get();
        if (Element *found = child->GetElementById(id)) return found;
    }
    return nullptr;
}

// Malformed markup leaves the children as they were.
void Element::SetInnerRML(const String &rml)
{
    Element parsed("#fragment");
    if (!Detail::ParseMarkup(rml, &parsed, nullptr)) return;
    Detail::RenderScope scope(Detail::RenderInterfaceOf(this));
    // Must precede the assignment below, which destroys the old children and invalidates pointers
    // to them. The scope makes sure the interface of this element's context gets the release.
    for (const auto &child : state->children) Detail::ReleaseGeometry(child.get());
    state->children = std::move(S(&parsed).children);
    // The new children still point at the temporary fragment, which is gone after return.
    for (const auto &child : state->children) S(child.get()).parent = this;
    // Structure is true because the hovered element may have been among the destroyed children.
    Detail::MarkDirty(this, true);
}

float Element::GetAbsoluteLeft() const
{
    return state->box.x;
}

float Element::GetAbsoluteTop() const
{
    return state->box.y;
}

float Element::GetOffsetWidth() const
{
    return state->box.BorderWidth();
}

float Element::GetOffsetHeight() const
{
    return state->box.BorderHeight();
}

float Element::GetClientWidth() const
{
    // Content plus right and left padding, without borders: a width of 100 with 10 on each side
    // gives 120.
    return state->box.width + state->box.padding[1] + state->box.padding[3];
}

float Element::GetClientHeight() const
{
    return state->box.height + state->box.padding[0] + state->box.padding[2];
}

ElementText::ElementText(const String &text) : Element("#text")
{
    // This flag keeps text out of selector matching, sibling counts and hit tests.
    S(this).is_text = true;
    S(this).text = text;
}

const String &ElementText::GetText() const
{
    return S(this).text;
}

ElementDocument::ElementDocument() : Element("body")
{
    S(this).is_document = true;
    // Update and hit tests skip the document until Show is called.
    S(this).visible = false;
}

void ElementDocument::Show(ModalFlag, FocusFlag)
{
    // Both parameters are ignored. Being shown counts as a structure change, so hover is searched
    // again after layout.
    S(this).visible = true;
    Detail::MarkDirty(this, true);
}

void ElementDocument::Hide()
{
    S(this).visible = false;
    Detail::MarkDirty(this, true);
}

bool ElementDocument::IsVisible() const
{
    return S(this).visible;
}

const String &ElementDocument::GetSourceURL() const
{
    return S(this).source_url;
}

namespace Detail {

// Gives null for an element in no context, such as one in a freshly parsed fragment; callers must
// check.
Context *ContextOf(const Element *e)
{
    for (; e; e = S(e).parent)
        if (S(e).context) return S(e).context;
    return nullptr;
}

// Calls fn on a parent before its children. The loop runs over the live list, so fn must not add
// or remove siblings of the element it receives.
void ForEach(Element *root, const std::function<void(Element *)> &fn)
{
    fn(root);
    for (const auto &child : S(root).children) ForEach(child.get(), fn);
}

} // namespace Detail
} // namespace Rml
