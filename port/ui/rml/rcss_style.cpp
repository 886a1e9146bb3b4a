// Selector matching and the cascade: each element's computed style from the rules that match
// it and what it inherits.
#include "rml_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Rml::Detail {

// Gives each element its ComputedStyle from the style sheet and from its parent. ComputeStyles
// walks the tree from the document down: compute collects the rules whose selectors match, sorts
// them from weakest to strongest, merges their declarations by property name and applies them over
// the inherited values. The font size is settled before other properties because em lengths depend
// on it. Matching reads tag, id, classes, hover and sibling position from the element state, so a
// change to one of these needs a new run before styles are right again.
static int child_position(const Element *e, bool from_end)
{
    // The parent is dereferenced unchecked, so callers must rule out an element without one;
    // simple_matches does so before its structural tests.
    const ElementState &parent = S(S(e).parent);
    int count = 0, position = 0;
    for (const auto &child : parent.children) {
        if (S(child.get()).is_text) continue;
        count++;
        if (child.get() == e) position = count;
    }
    // Positions start at 1 and text nodes do not count. The second of five elements is 2 from the
    // start and 5 - 2 + 1 = 4 from the end.
    return from_end ? count - position + 1 : position;
}

// Tests whether position equals a * n + b for some n >= 0. With a = 2, b = 1, position 5 gives k =
// 4, which divides evenly with n = 2. With a = -1, b = 3, position 2 gives k = -1 and n = 1, a
// match, while position 4 gives n = -1 and fails.
static bool nth_matches(int a, int b, int position)
{
    // Handled apart because the remainder and division below would divide by zero.
    if (a == 0) return position == b;
    int k = position - b;
    return k % a == 0 && k / a >= 0;
}

// Fields left empty or unset in the selector put no condition on the element, so a part with none
// set matches every element except text.
static bool simple_matches(const SimpleSelector &sel, const Element *e)
{
    const ElementState &st = S(e);
    if (st.is_text) return false;
    if (!sel.tag.empty() && sel.tag != st.tag) return false;
    if (!sel.id.empty() && sel.id != st.id) return false;
    for (const String &c : sel.classes)
        if (std::find(st.classes.begin(), st.classes.end(), c) == st.classes.end()) return false;
    if (sel.hover && !st.hover) return false;
    bool structural = sel.first_child || sel.last_child || sel.nth;
    if (structural && !st.parent) return false;
    if (sel.first_child && child_position(e, false) != 1) return false;
    if (sel.last_child && child_position(e, true) != 1) return false;
    if (sel.nth && !nth_matches(sel.nth_a, sel.nth_b, child_position(e, false))) return false;
    return true;
}

// Parts [0, index] against the element and its ancestors, right to left.
static bool matches_from(const Selector &sel, int index, const Element *e)
{
    if (!simple_matches(sel.parts[index], e)) return false;
    if (index == 0) return true;
    // combinators[i] joins parts[i] and parts[i + 1], hence the index one below the current part.
    char combinator = sel.combinators[index - 1];
    // Ancestors up to the document element; the context's root takes no part.
    for (const Element *up = S(e).is_document ? nullptr : S(e).parent; up;
         up = S(up).is_document ? nullptr : S(up).parent) {
        // Recursion gives backtracking: when the rest of the selector fails above one ancestor, a
        // descendant combinator goes on to try the next one up, while '>' stops after the direct
        // parent.
        if (matches_from(sel, index - 1, up)) return true;
        if (combinator == '>') break;
    }
    return false;
}

// Starts at the last part, since that one must match the element itself. A selector without parts
// matches nothing.
bool SelectorMatches(const Selector &selector, const Element *element)
{
    return !selector.parts.empty() && matches_from(selector, int(selector.parts.size()) - 1, element);
}

// ---- Computing ----

namespace {

// Turns lengths into pixels for one element; font_size must be that element's own computed size.
// With dp = 1.5 and font_size = 16, 10dp becomes 15px and 2em becomes 32px.
struct Resolver {
    float dp, font_size;
    Length length(const String &v) const
    {
        Length l;
        ParseLength(v, l);
        switch (l.unit) {
        case Unit::Dp: return {l.value * dp, Unit::Px};
        case Unit::Em: return {l.value * font_size, Unit::Px};
        case Unit::Number: return {l.value, Unit::Px};
        // Percentages and auto keep their unit here, since no containing size is known while
        // styles are computed.
        default: return l;
        }
    }
    // For properties stored as a plain float: a percentage or auto has no pixel value at this
    // point and becomes 0.
    float px(const String &v) const
    {
        Length l = length(v);
        return l.unit == Unit::Px ? l.value : 0;
    }
};

Colourb colour(const String &v)
{
    Colourb c;
    ParseColour(v, c);
    return c;
}

// Compares in lower case, so table entries must be written in lower case. An unknown word gives
// the fallback, not the value the style held before.
template <typename T>
T keyword(const String &v, std::initializer_list<std::pair<const char *, T>> table, T fallback)
{
    String s = v;
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char &c : s) c = (char)tolower((unsigned char)c);
    for (const auto &entry : table)
        if (s == entry.first) return entry.second;
    return fallback;
}

void decorator(ComputedStyle &cs, const String &v)
{
    size_t open = v.find('(');
    // Cleared first, so a value without a bracket, such as none, removes the gradient.
    cs.gradient = Gradient::None;
    if (open == String::npos) return;
    String fn = v.substr(0, open);
    for (char &c : fn) c = (char)tolower((unsigned char)c);
    String args = v.substr(open + 1, v.size() - open - 2);
    size_t space = args.find_first_of(" \t");
    cs.gradient = fn == "horizontal-gradient" ? Gradient::Horizontal : Gradient::Vertical;
    cs.gradient_from = colour(args.substr(0, space));
    cs.gradient_to = colour(args.substr(args.find_first_not_of(" \t", space)));
}

// Here em and percentages refer to the parent's size, not the element's own, which is still being
// worked out: 1.5em or 150% under a 16px parent both give 24. Auto keeps the parent's size.
float font_size(const String &v, float parent, float dp)
{
    Length l;
    ParseLength(v, l);
    switch (l.unit) {
    case Unit::Dp: return l.value * dp;
    case Unit::Em: return l.value * parent;
    case Unit::Percent: return l.value * parent / 100;
    case Unit::Auto: return parent;
    default: return l.value;
    }
}

// A bare number is a multiple of the element's font size, not pixels as in Resolver: 1.5 at 20px
// gives 30.
float line_height(const String &v, const Resolver &r)
{
    Length l;
    ParseLength(v, l);
    if (l.unit == Unit::Number) return l.value * r.font_size;
    if (l.unit == Unit::Percent) return l.value * r.font_size / 100;
    // -1 marks auto, as opposed to a height in pixels.
    if (l.unit == Unit::Auto) return -1;
    return r.px(v);
}

// Each property writes its own fields, so the order of calls does not matter. Names without a
// branch are ignored, among them font-size, which compute has already resolved.
void apply(ComputedStyle &cs, const String &name, const String &v, const Resolver &r)
{
    // This order fixes the meaning of the indices in margin, padding and border; GetClientWidth
    // relies on 1 and 3 being the horizontal sides.
    static const char *const sides[4] = {"top", "right", "bottom", "left"};
    for (int i = 0; i < 4; i++) {
        String side = sides[i];
        if (name == "margin-" + side) cs.margin[i] = r.length(v);
        if (name == "padding-" + side) cs.padding[i] = r.length(v);
        if (name == "border-" + side + "-width") cs.border[i] = r.px(v);
    }
    using D = Display;
    using A = Align;
    if (name == "display")
        cs.display =
            keyword<D>(v, {{"none", D::None}, {"block", D::Block}, {"inline-block", D::InlineBlock}, {"flex", D::Flex}},
                       D::Inline);
    else if (name == "width")
        cs.width = r.length(v);
    else if (name == "height")
        cs.height = r.length(v);
    else if (name == "border-color")
        cs.border_colour = colour(v);
    else if (name == "background-color")
        cs.background = colour(v);
    else if (name == "color")
        cs.colour = colour(v);
    else if (name == "font-family")
        cs.font_family = v;
    else if (name == "font-weight")
        cs.font_weight = v == "bold" || v == "700" ? 700 : 400;
    else if (name == "line-height")
        cs.line_height = line_height(v, r);
    else if (name == "text-align")
        cs.text_align =
            keyword<TextAlign>(v, {{"center", TextAlign::Center}, {"right", TextAlign::Right}}, TextAlign::Left);
    else if (name == "white-space")
        cs.white_space =
            keyword<WhiteSpace>(v, {{"pre", WhiteSpace::Pre}, {"nowrap", WhiteSpace::NoWrap}}, WhiteSpace::Normal);
    else if (name == "vertical-align")
        cs.vertical_align = keyword<VerticalAlign>(v, {{"middle", VerticalAlign::Middle}}, VerticalAlign::Baseline);
    else if (name == "flex-grow")
        cs.flex_grow = std::max(0.0f, strtof(v.c_str(), nullptr));
    else if (name == "flex-basis")
        cs.flex_basis = r.length(v);
    else if (name == "align-items")
        cs.align_items =
            keyword<A>(v, {{"flex-start", A::Start}, {"center", A::Center}, {"flex-end", A::End}}, A::Stretch);
    else if (name == "justify-content")
        cs.justify_content =
            keyword<A>(v, {{"center", A::Center}, {"flex-end", A::End}, {"space-between", A::SpaceBetween}}, A::Start);
    else if (name == "decorator")
        decorator(cs, v);
}

// Inherited properties come from the parent; the rest start at their initial values.
ComputedStyle inherited(const ComputedStyle &parent)
{
    ComputedStyle cs;
    cs.colour = parent.colour;
    cs.font_family = parent.font_family;
    cs.font_size = parent.font_size;
    cs.font_weight = parent.font_weight;
    // Already resolved against the parent's font size, so a child with another font size inherits
    // the same pixel height, or -1 for auto.
    cs.line_height = parent.line_height;
    cs.text_align = parent.text_align;
    cs.white_space = parent.white_space;
    return cs;
}

void compute(Element *e, const ComputedStyle &parent, const StyleSheet &sheet, float dp)
{
    ElementState &st = S(e);
    // Selectors do not match text nodes, so these take inherited values alone and the rest stays
    // initial.
    if (st.is_text) {
        st.style = inherited(parent);
        return;
    }
    Vector<const Rule *> matched;
    for (const Rule &rule : sheet.rules)
        if (SelectorMatches(rule.selector, e)) matched.push_back(&rule);
    // Ascending order lets later writes win below: higher specificity beats lower, and between
    // equals the rule with the higher order wins.
    std::stable_sort(matched.begin(), matched.end(), [](const Rule *a, const Rule *b) {
        return a->selector.specificity != b->selector.specificity ? a->selector.specificity < b->selector.specificity
                                                                  : a->order < b->order;
    });
    std::map<String, String> specified;
    // Each name keeps its last value, so a property repeated within one rule also takes the later
    // declaration.
    for (const Rule *rule : matched)
        for (const Declaration &d : rule->declarations) specified[d.name] = d.value;
    ComputedStyle cs = inherited(parent);
    // Set before the declarations are applied, so a display rule for the document can still
    // override it.
    if (st.is_document) cs.display = Display::Block;
    auto size = specified.find("font-size");
    // Must come before the Resolver is built, since em values of every other property use the size
    // stored in it.
    if (size != specified.end()) cs.font_size = font_size(size->second, parent.font_size, dp);
    Resolver r{dp, cs.font_size};
    for (const auto &[name, value] : specified) apply(cs, name, value, r);
    st.style = cs;
    for (const auto &child : st.children) compute(child.get(), cs, sheet, dp);
}

} // namespace

// The document inherits from a default ComputedStyle, not from the context's root element. Update
// calls this before LayoutDocument.
void ComputeStyles(Element *document, const StyleSheet &sheet, float dp_ratio)
{
    ComputedStyle root;
    compute(document, root, sheet, dp_ratio);
}

} // namespace Rml::Detail
