#pragma once
// What the library's parts share: element and context state, style sheets and computed
// styles, fonts, and the library's global state.
#include "RmlUi/Core.h"

#include <functional>

namespace Rml::Detail {

// ---- Style sheets ----

enum class Unit : uint8_t { Px, Dp, Percent, Em, Number, Auto };
struct Length {
    float value = 0;
    Unit unit = Unit::Px;
    bool operator==(const Length &) const = default;
};

struct SimpleSelector {
    String tag; // empty or "*": any
    String id;
    Vector<String> classes;
    bool hover = false;
    bool first_child = false, last_child = false;
    bool nth = false;
    int nth_a = 0, nth_b = 0; // :nth-child(a n + b)
};

struct Selector {
    Vector<SimpleSelector> parts; // left to right
    Vector<char> combinators;     // between parts[i] and parts[i + 1]: ' ' or '>'
    int specificity = 0;          // ids x 10000 + classes and pseudo-classes x 100 + types
};

struct Declaration {
    String name, value;
};

struct Rule {
    Selector selector;
    Vector<Declaration> declarations;
    int order = 0;
};

struct StyleSheet {
    Vector<Rule> rules;
};

// Appends the text's rules; bad rules and declarations are logged and skipped.
void ParseStyleSheet(const String &text, StyleSheet &sheet);
bool ParseSelector(const String &text, Selector &out);
bool ParseLength(const String &text, Length &out);
bool ParseColour(const String &text, Colourb &out);
// A shorthand becomes its longhands; false for a property this library does not know.
bool ExpandDeclaration(const String &name, const String &value, Vector<Declaration> &out);
bool SelectorMatches(const Selector &selector, const Element *element);

// ---- Computed style ----

enum class Display : uint8_t { None, Block, Inline, InlineBlock, Flex };
enum class TextAlign : uint8_t { Left, Center, Right };
enum class WhiteSpace : uint8_t { Normal, Pre, NoWrap };
enum class Align : uint8_t { Start, Center, End, Stretch, SpaceBetween };
enum class VerticalAlign : uint8_t { Baseline, Middle };
enum class Gradient : uint8_t { None, Horizontal, Vertical };

// Lengths in px once dp and em are resolved; percentages and auto stay for the layout.
struct ComputedStyle {
    Display display = Display::Inline;
    Length width{0, Unit::Auto}, height{0, Unit::Auto};
    Length margin[4], padding[4]; // top, right, bottom, left
    float border[4] = {0, 0, 0, 0};
    Colourb background{0, 0, 0, 0};
    Colourb border_colour{0, 0, 0, 255};
    Colourb colour{255, 255, 255, 255};
    Gradient gradient = Gradient::None;
    Colourb gradient_from, gradient_to;
    String font_family;
    float font_size = 12;
    int font_weight = 400;
    float line_height = -1; // px; below 0: the font's own
    TextAlign text_align = TextAlign::Left;
    WhiteSpace white_space = WhiteSpace::Normal;
    VerticalAlign vertical_align = VerticalAlign::Baseline;
    float flex_grow = 0;
    Length flex_basis{0, Unit::Auto};
    Align align_items = Align::Stretch;
    Align justify_content = Align::Start;
};

// ---- Fonts ----

struct FontInstance; // a face at one pixel size; defined in the font engine

FontInstance *FindFont(const String &family, int weight, int size_px);
float FontAscent(const FontInstance *font);
float FontDescent(const FontInstance *font);
float FontLineHeight(const FontInstance *font);
float FontXHeight(const FontInstance *font);
float MeasureText(FontInstance *font, const String &utf8);
// Quads of the text with its baseline's left end at the origin, in the font's atlas.
void BuildTextGeometry(FontInstance *font, const String &utf8, Vector2f origin, ColourbPremultiplied colour,
                       Vector<Vertex> &vertices, Vector<int> &indices);
// The atlas as a texture, made again when glyphs were added since it was last made.
TextureHandle FontTexture(FontInstance *font);
bool AddFontFace(Span<const byte> data, const String &family, Style::FontStyle style, Style::FontWeight weight);
// Releases the atlas textures; with forget_faces the faces too.
void ReleaseFonts(bool forget_faces);

// ---- Elements ----

struct Box {
    float x = 0, y = 0;          // border box, context pixels
    float width = 0, height = 0; // content box
    float margin[4] = {0, 0, 0, 0}, padding[4] = {0, 0, 0, 0}, border[4] = {0, 0, 0, 0};
    float OuterWidth() const
    {
        return width + padding[1] + padding[3] + border[1] + border[3] + margin[1] + margin[3];
    }
    float OuterHeight() const
    {
        return height + padding[0] + padding[2] + border[0] + border[2] + margin[0] + margin[2];
    }
    float BorderWidth() const
    {
        return width + padding[1] + padding[3] + border[1] + border[3];
    }
    float BorderHeight() const
    {
        return height + padding[0] + padding[2] + border[0] + border[2];
    }
};

struct TextFragment {
    String text;
    float x = 0, baseline = 0, width = 0, top = 0, height = 0;
};

struct Mesh {
    CompiledGeometryHandle geometry = 0;
    TextureHandle texture = 0;
    FontInstance *font = nullptr; // text: drawn with the font's atlas as it is at render time
    Vector2f translation;
};

struct ElementState {
    String tag, id, text;
    bool is_text = false, is_document = false, visible = true, hover = false;
    Vector<String> classes;
    Vector<std::pair<String, String>> attributes;
    Element *parent = nullptr;
    Vector<UniquePtr<Element>> children;
    Context *context = nullptr;  // set on documents and the root
    String source_url;           // documents
    StyleSheet *sheet = nullptr; // documents: their own rules
    ComputedStyle style;
    Box box;
    Vector<TextFragment> fragments; // text elements
    Vector<Mesh> meshes;
    bool geometry_built = false;
};

struct Access {
    static ElementState &Of(const Element *e)
    {
        return *e->state;
    }
};
inline ElementState &S(const Element *e)
{
    return Access::Of(e);
}

// Parses markup into new children of `parent`; false (with a log line) on malformed markup.
bool ParseMarkup(const String &rml, Element *parent, String *style_text);
void DecodeEntities(const String &in, String &out);
// The context an element belongs to, or null.
Context *ContextOf(const Element *e);
// The render interface that draws the element: its context's own, else the library's.
RenderInterface *RenderInterfaceOf(const Element *e);
// Marks the element's context for a new style, layout and geometry; a change of structure
// also forgets the element under the pointer until the next update finds it again.
void MarkDirty(const Element *e, bool structure = false);
// Every element below the root, parents before children.
void ForEach(Element *root, const std::function<void(Element *)> &fn);

void ComputeStyles(Element *document, const StyleSheet &sheet, float dp_ratio);
void LayoutDocument(Element *document, Vector2i dimensions);
void ReleaseGeometry(Element *root);
void RenderElements(Element *root);
void MoveBoxes(Element *root, float dx, float dy);

// ---- Library state ----

RenderInterface *ActiveRenderInterface();
// The render interface that calls made while the scope lives go to.
struct RenderScope {
    explicit RenderScope(RenderInterface *ri);
    ~RenderScope();
    RenderInterface *previous;
};
// The texture of an image source, loaded through the render interface on first use.
TextureHandle ImageTexture(const String &source, Vector2i *dimensions);
void ReleaseImageTextures();

} // namespace Rml::Detail
