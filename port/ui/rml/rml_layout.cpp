// Layout: the box model, block flow with lines of inline content, and flex rows.
#include "rml_internal.h"

#include <algorithm>

namespace Rml::Detail {

namespace {

// Gives every box and text fragment of a document its position and size in context pixels.
// LayoutDocument starts layout_box on the document, which hands its content to layout_flex or
// layout_flow, and these call layout_box again for their children. Runs of inline content go
// through layout_lines: gather makes a flat list of items, break_lines splits it, place_item
// positions each item and inline_boxes wraps the results. Edges must be set by set_edges before a
// box is measured or placed, and a height of -1 stands for one not known yet.
float resolve(const Length &l, float base, float fallback)
{
    switch (l.unit) {
    case Unit::Px:
    case Unit::Number: return l.value;
    // A negative base is an unknown size: 50% of 200 is 100, while 50% of -1 is the fallback.
    case Unit::Percent: return base >= 0 ? base * l.value / 100 : fallback;
    default: return fallback;
    }
}

bool is_image(const Element *e)
{
    return S(e).tag == "img";
}

bool is_inline_level(const Element *e)
{
    const ElementState &st = S(e);
    return st.is_text || st.style.display == Display::Inline || st.style.display == Display::InlineBlock;
}

// An atom is laid out as a box of its own and then sits in a line like one large word. An image
// counts even when its display is inline.
bool is_atom(const Element *e)
{
    return !S(e).is_text && (S(e).style.display == Display::InlineBlock || is_image(e));
}

void set_edges(Element *e, float containing_w)
{
    ElementState &st = S(e);
    for (int i = 0; i < 4; i++) {
        // Percentages on all four sides, top and bottom included, refer to the containing width,
        // as in CSS. An auto margin becomes 0, and only margins may be negative.
        st.box.margin[i] = resolve(st.style.margin[i], containing_w, 0);
        st.box.padding[i] = std::max(0.0f, resolve(st.style.padding[i], containing_w, 0));
        st.box.border[i] = std::max(0.0f, st.style.border[i]);
    }
}

float extras_x(const Box &b)
{
    return b.margin[1] + b.margin[3] + b.padding[1] + b.padding[3] + b.border[1] + b.border[3];
}

float extras_y(const Box &b)
{
    return b.margin[0] + b.margin[2] + b.padding[0] + b.padding[2] + b.border[0] + b.border[2];
}

Vector2f image_size(const Element *e)
{
    Vector2i d;
    if (!ImageTexture(e->GetAttribute("src", ""), &d)) return {};
    return {float(d.x), float(d.y)};
}

FontInstance *font_of(const ComputedStyle &cs)
{
    // Rounds to the nearest pixel size, 12.5 to 13. The result may be null, which strut_of and
    // gather handle themselves.
    return FindFont(cs.font_family, cs.font_weight, int(cs.font_size + 0.5f));
}

// ---- Inline content ----

struct Item {
    // A Break forces a new line, and a Spacer holds the left or right edge of an inline element.
    enum Kind { Word, Space, Break, Atom, Spacer } kind;
    Element *owner;
    String text;
    // Above and below are distances from the baseline.
    float width = 0, above = 0, below = 0;
};

struct Strut {
    float above = 0, below = 0;
};

// How far a line of this style reaches above and below its baseline. Spare line height is split
// evenly: ascent 12, descent 4 and line height 20 give 14 above and 6 below. Without a font, the
// height is divided 80 to 20.
Strut strut_of(const ComputedStyle &cs)
{
    FontInstance *font = font_of(cs);
    if (!font) {
        float lh = cs.line_height >= 0 ? cs.line_height : cs.font_size * 1.2f;
        return {lh * 0.8f, lh * 0.2f};
    }
    float asc = FontAscent(font), desc = FontDescent(font);
    float lh = cs.line_height >= 0 ? cs.line_height : FontLineHeight(font);
    float above = asc + (lh - asc - desc) / 2;
    return {above, lh - above};
}

float layout_atom(Element *e, float avail, float containing_h);
float max_content(Element *e);

void text_items(Element *text, Vector<Item> &items)
{
    ElementState &st = S(text);
    // place_item appends fragments, and text is gathered again for each measurement, so old ones
    // must go first.
    st.fragments.clear();
    FontInstance *font = font_of(st.style);
    Strut s = strut_of(st.style);
    auto push = [&](Item::Kind kind, const String &t) {
        items.push_back({kind, text, t, MeasureText(font, t), s.above, s.below});
    };
    if (st.style.white_space == WhiteSpace::Pre) {
        size_t start = 0;
        // Runs one past the end so that the last piece is flushed too. "a\n\nb" gives a word, two
        // breaks and a word, which keeps the empty line.
        for (size_t i = 0; i <= st.text.size(); i++) {
            if (i < st.text.size() && st.text[i] != '\n') continue;
            if (i > start) push(Item::Word, st.text.substr(start, i - start));
            if (i < st.text.size()) push(Item::Break, "");
            start = i + 1;
        }
        return;
    }
    String word;
    for (size_t i = 0; i <= st.text.size(); i++) {
        bool space = i == st.text.size() || isspace((unsigned char)st.text[i]);
        if (!space) {
            word += st.text[i];
            continue;
        }
        if (!word.empty()) push(Item::Word, word);
        word.clear();
        // Looks at the last item of the whole list, so white space that ends one text and begins
        // the next one gives a single space.
        bool collapsed = !items.empty() && items.back().kind == Item::Space;
        if (i < st.text.size() && !collapsed) push(Item::Space, " ");
    }
}

// Flattens an inline element and its descendants into items. Atoms are laid out here, at 0, 0,
// because the line needs their size; place_item moves them later.
void gather(Element *e, Vector<Item> &items, float avail, float containing_h)
{
    ElementState &st = S(e);
    if (!st.is_text && st.style.display == Display::None) return;
    if (st.is_text) {
        text_items(e, items);
    } else if (is_atom(e)) {
        layout_atom(e, avail, containing_h);
        Strut s = strut_of(st.style);
        float outer = st.box.OuterHeight(), x_height = s.above / 2;
        if (FontInstance *font = font_of(st.style)) x_height = FontXHeight(font);
        // Middle puts the box's centre half an x-height above the baseline: an outer height of 20
        // and an x-height of 8 give 14 above and 6 below. Otherwise the bottom margin edge sits on
        // the baseline.
        float above = st.style.vertical_align == VerticalAlign::Middle ? outer / 2 + x_height / 2 : outer;
        items.push_back({Item::Atom, e, "", st.box.OuterWidth(), above, outer - above});
    } else {
        set_edges(e, avail);
        const Box &b = st.box;
        items.push_back({Item::Spacer, e, "", b.margin[3] + b.border[3] + b.padding[3]});
        for (const auto &child : st.children) gather(child.get(), items, avail, containing_h);
        items.push_back({Item::Spacer, e, "", b.margin[1] + b.border[1] + b.padding[1]});
    }
}

bool breakable(const Item &item)
{
    return item.kind == Item::Space && S(item.owner).style.white_space == WhiteSpace::Normal;
}

// Lines point into items, which must not grow while they are in use. In a width of 100, a word of
// 60, a space of 5 and a word of 50 come to 115, so the space is dropped and the second word
// starts a new line. A word too wide for the room stays whole. There is at least one line, even
// for no items.
Vector<Vector<Item *>> break_lines(Vector<Item> &items, float width)
{
    Vector<Vector<Item *>> lines(1);
    float used = 0;
    for (Item &item : items) {
        Vector<Item *> &line = lines.back();
        if (item.kind == Item::Break) {
            lines.emplace_back();
            used = 0;
            continue;
        }
        bool content = item.kind == Item::Word || item.kind == Item::Atom;
        if (item.kind == Item::Space && (line.empty() || line.back()->kind == Item::Space)) continue;
        if (content && used + item.width > width && !line.empty() && breakable(*line.back())) {
            line.pop_back();
            lines.emplace_back();
            used = 0;
        }
        // Takes lines.back() afresh, since emplace_back may have moved the vector that line refers
        // to.
        lines.back().push_back(&item);
        used += item.width;
    }
    return lines;
}

void place_item(Item &item, float &x, float baseline, float line_top, float line_height)
{
    ElementState &st = S(item.owner);
    if (item.kind == Item::Atom) {
        float top = baseline - item.above;
        // Moves the atom from where it was laid out by the difference, so that its margin edge
        // lands at x and top.
        MoveBoxes(item.owner, x + st.box.margin[3] - st.box.x, top + st.box.margin[0] - st.box.y);
    } else if (item.kind == Item::Word || item.kind == Item::Space) {
        TextFragment *last = st.fragments.empty() ? nullptr : &st.fragments.back();
        // Joins words that touch on one baseline into one fragment. If rounding makes the sums
        // differ, the item just starts a fragment of its own.
        if (last && last->baseline == baseline && last->x + last->width == x) {
            last->text += item.text;
            last->width += item.width;
        } else {
            st.fragments.push_back({item.text, x, baseline, item.width, line_top, line_height});
        }
    }
    x += item.width;
}

// Text boxes from their fragments, inline boxes from what they hold.
void inline_boxes(Element *e)
{
    ElementState &st = S(e);
    // An atom already has its box from layout_atom.
    if (is_atom(e) || (!st.is_text && st.style.display == Display::None)) return;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    auto add = [&](float x, float y, float w, float h) {
        // An empty child box still sits at 0, 0 and would stretch the union to the corner.
        if (w <= 0 && h <= 0) return;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + w), y1 = std::max(y1, y + h);
    };
    for (const TextFragment &f : st.fragments) add(f.x, f.top, f.width, f.height);
    for (const auto &child : st.children) {
        inline_boxes(child.get());
        const Box &b = S(child.get()).box;
        add(b.x, b.y, b.BorderWidth(), b.BorderHeight());
    }
    Box box;
    if (x1 > x0) box = {x0, y0, x1 - x0, y1 - y0};
    if (!st.is_text) std::copy(st.box.margin, st.box.margin + 4, box.margin);
    st.box = box;
}

// Lays a run of inline-level siblings into lines from cx, cy and returns their total height. The
// inline boxes come last because they are built from the placed fragments and atoms.
float layout_lines(Element *block, const Vector<Element *> &run, float cx, float cy, float width, float containing_h)
{
    Vector<Item> items;
    for (Element *e : run) gather(e, items, width, containing_h);
    const ComputedStyle &cs = S(block).style;
    Strut strut = strut_of(cs);
    float y = cy;
    for (Vector<Item *> &line : break_lines(items, width)) {
        while (!line.empty() && line.back()->kind == Item::Space) line.pop_back();
        // The block's own strut is the least height of each line, so a line without items still
        // takes room.
        float used = 0, above = strut.above, below = strut.below;
        for (Item *item : line) {
            used += item->width;
            if (item->kind != Item::Spacer) above = std::max(above, item->above), below = std::max(below, item->below);
        }
        float offset = cs.text_align == TextAlign::Center  ? (width - used) / 2
                       : cs.text_align == TextAlign::Right ? width - used
                                                           : 0;
        // A line wider than the room starts at the left edge whatever its alignment: 120 in 100,
        // aligned right, gives -20 and so 0.
        float x = cx + std::max(0.0f, offset);
        for (Item *item : line) place_item(*item, x, y + above, y, above + below);
        y += above + below;
    }
    for (Element *e : run) inline_boxes(e);
    return y - cy;
}

// The widest line of the run when only forced breaks split it. It clears fragments and lays atoms
// out anew, so it must run before the final placement, not after.
float run_width(const Vector<Element *> &run)
{
    Vector<Item> items;
    for (Element *e : run) gather(e, items, 1e9f, -1);
    float best = 0, line = 0;
    for (const Item &item : items) {
        if (item.kind == Item::Break) line = 0;
        line += item.width;
        best = std::max(best, line);
    }
    return best;
}

// ---- Boxes ----

float layout_flow(Element *e, float cx, float cy, float width, float height);
float layout_flex(Element *e, float cx, float cy, float width, float height);
float flex_max_content(Element *e);

// Content width: specified, the picture's own, shrunk to the content, or the whole room.
float used_width(Element *e, float avail, bool shrink)
{
    ElementState &st = S(e);
    // The room depends on the edges, and layout_box relies on them being set here.
    set_edges(e, avail);
    float room = std::max(0.0f, avail - extras_x(st.box));
    if (st.style.width.unit != Unit::Auto) return std::max(0.0f, resolve(st.style.width, avail, room));
    if (is_image(e)) return image_size(e).x;
    return shrink ? std::min(max_content(e), room) : room;
}

// Takes the margin box's top left corner and the content width, lays out the content and then
// settles the height. The edges must already be set.
void layout_box(Element *e, float x, float y, float width, float containing_h)
{
    ElementState &st = S(e);
    Box &b = st.box;
    b.width = width;
    b.x = x + b.margin[3];
    b.y = y + b.margin[0];
    float cx = b.x + b.border[3] + b.padding[3], cy = b.y + b.border[0] + b.padding[0];
    float height = st.style.height.unit == Unit::Auto ? -1 : resolve(st.style.height, containing_h, -1);
    if (height >= 0) height = std::max(0.0f, height);
    float content;
    if (is_image(e)) {
        Vector2f size = image_size(e);
        // Keeps the picture's proportions: 64 by 32 at a width of 100 is 50 high. A picture
        // without a size gets no height.
        content = size.x > 0 ? width * size.y / size.x : 0;
    } else if (st.style.display == Display::Flex) {
        content = layout_flex(e, cx, cy, width, height);
    } else {
        content = layout_flow(e, cx, cy, width, height);
    }
    // A specified height wins even when the content is taller.
    b.height = height >= 0 ? height : content;
}

float layout_atom(Element *e, float avail, float containing_h)
{
    float width = used_width(e, avail, true);
    layout_box(e, 0, 0, width, containing_h);
    return width;
}

// The content width an element would take if its text never wrapped: the widest of its block
// children and its inline runs. A percentage width is passed over, since it depends on the very
// width being sought.
float max_content(Element *e)
{
    ElementState &st = S(e);
    if (st.style.width.unit == Unit::Px || st.style.width.unit == Unit::Number) return st.style.width.value;
    if (is_image(e)) return image_size(e).x;
    if (st.style.display == Display::Flex) return flex_max_content(e);
    float total = 0;
    Vector<Element *> run;
    auto flush = [&]() {
        if (!run.empty()) total = std::max(total, run_width(run));
        run.clear();
    };
    for (const auto &child : st.children) {
        Element *c = child.get();
        if (!S(c).is_text && S(c).style.display == Display::None) continue;
        if (is_inline_level(c)) {
            run.push_back(c);
        } else {
            flush();
            set_edges(c, 0);
            total = std::max(total, max_content(c) + extras_x(S(c).box));
        }
    }
    flush();
    return total;
}

// Stacks children downwards and returns the height used. Neighbouring inline-level children
// collect in a run, which is laid out when a block follows or the children end. Vertical margins
// add up: 10 below one block and 10 above the next leave 20.
float layout_flow(Element *e, float cx, float cy, float width, float height)
{
    float y = cy;
    Vector<Element *> run;
    auto flush = [&]() {
        if (!run.empty()) y += layout_lines(e, run, cx, y, width, height);
        run.clear();
    };
    for (const auto &child : S(e).children) {
        Element *c = child.get();
        if (!S(c).is_text && S(c).style.display == Display::None) continue;
        if (is_inline_level(c)) {
            run.push_back(c);
            continue;
        }
        flush();
        layout_box(c, cx, y, used_width(c, width, false), height);
        y += S(c).box.OuterHeight();
    }
    flush();
    return y - cy;
}

// The content width an item starts from before free space is shared out. The edges it sets are
// also what layout_flex adds to the used width.
float item_base(Element *c, float width)
{
    ElementState &st = S(c);
    set_edges(c, width);
    if (st.style.width.unit != Unit::Auto) return std::max(0.0f, resolve(st.style.width, width, 0));
    if (st.style.flex_basis.unit != Unit::Auto) return std::max(0.0f, resolve(st.style.flex_basis, width, 0));
    return max_content(c);
}

// A flex item: an element, or the anonymous item CSS wraps around a run of text directly
// inside the flex box.
struct FlexItem {
    Element *element; // null for a run of text
    Vector<Element *> run;
    float base = 0, width = 0, height = 0; // the width to lay out in; the outer size once placed
};

// The items in order (the reader keeps no text of white space alone); an element not shown
// does not part the text around it.
Vector<FlexItem> flex_items(Element *e)
{
    Vector<FlexItem> items;
    bool in_run = false;
    for (const auto &child : S(e).children) {
        Element *c = child.get();
        if (S(c).is_text) {
            if (!in_run) items.push_back({nullptr, {}});
            items.back().run.push_back(c);
            in_run = true;
        } else if (S(c).style.display != Display::None) {
            items.push_back({c, {}});
            in_run = false;
        }
    }
    return items;
}

// Items stand side by side, so their widths add up, where max_content takes the widest block.
float flex_max_content(Element *e)
{
    float total = 0;
    for (FlexItem &item : flex_items(e)) {
        if (!item.element) {
            total += run_width(item.run);
            continue;
        }
        set_edges(item.element, 0);
        total += max_content(item.element) + extras_x(S(item.element).box);
    }
    return total;
}

void place_flex_item(Element *flex, FlexItem &item, float x, float y, float width, float height)
{
    if (!item.element) {
        item.width = item.base;
        item.height = layout_lines(flex, item.run, x, y, item.base, height);
        return;
    }
    set_edges(item.element, width);
    layout_box(item.element, x, y, item.base, height);
    item.width = S(item.element).box.OuterWidth();
    item.height = S(item.element).box.OuterHeight();
}

// Across the row; text is stretched as its anonymous item is, staying at the top.
void align_flex_item(Align align, FlexItem &item, float cross)
{
    Element *e = item.element;
    if (e && align == Align::Stretch && S(e).style.height.unit == Unit::Auto) {
        Box &b = S(e).box;
        // Only the box grows; the content keeps the place it was given. A row of 50 and edges of
        // 10 leave a height of 40.
        b.height = std::max(0.0f, cross - extras_y(b));
        return;
    }
    float room = cross - item.height;
    float dy = align == Align::Center ? room / 2 : align == Align::End ? room : 0;
    if (dy == 0) return;
    if (e) MoveBoxes(e, 0, dy);
    for (Element *text : item.run) MoveBoxes(text, 0, dy);
}

// Measures the items, shares out the free space, places them from left to right and returns the
// row's height. In a width of 300, bases of 100 and 50 that grow by 1 and 2 share 150 and both
// become 150. When nothing is free, items keep their bases.
float layout_flex(Element *e, float cx, float cy, float width, float height)
{
    const ComputedStyle &cs = S(e).style;
    Vector<FlexItem> items = flex_items(e);
    float used = 0, grow = 0;
    for (FlexItem &item : items) {
        Element *c = item.element;
        item.base = c ? item_base(c, width) : run_width(item.run);
        used += item.base + (c ? extras_x(S(c).box) : 0);
        grow += c ? S(c).style.flex_grow : 0;
    }
    float free = width - used, gap = 0, offset = 0;
    if (free > 0 && grow > 0) {
        for (FlexItem &item : items)
            if (item.element) item.base += free * S(item.element).style.flex_grow / grow;
    } else if (free > 0) {
        if (cs.justify_content == Align::Center) offset = free / 2;
        if (cs.justify_content == Align::End) offset = free;
        // Three items with 60 free get gaps of 30. The size check avoids dividing by zero for a
        // single item.
        if (cs.justify_content == Align::SpaceBetween && items.size() > 1) gap = free / float(items.size() - 1);
    }
    float x = cx + offset, cross = 0;
    for (FlexItem &item : items) {
        place_flex_item(e, item, x, cy, width, height);
        x += item.width + gap;
        cross = std::max(cross, item.height);
    }
    // A known height replaces the tallest item as the size to align to. Alignment needs a second
    // pass because that size is known only once all items are placed.
    if (height >= 0) cross = height;
    for (FlexItem &item : items) align_flex_item(cs.align_items, item, cross);
    return cross;
}

} // namespace

// Boxes and fragments hold absolute positions, so moving a box means shifting everything inside it
// as well.
void MoveBoxes(Element *root, float dx, float dy)
{
    ForEach(root, [dx, dy](Element *e) {
        ElementState &st = S(e);
        st.box.x += dx;
        st.box.y += dy;
        for (TextFragment &f : st.fragments) {
            f.x += dx;
            f.baseline += dy;
            f.top += dy;
        }
    });
}

// Needs computed styles in place. The document fills the given width unless it specifies its own,
// and the given height serves as the base for a percentage height.
void LayoutDocument(Element *document, Vector2i dimensions)
{
    float w = float(dimensions.x), h = float(dimensions.y);
    layout_box(document, 0, 0, used_width(document, w, false), h);
}

} // namespace Rml::Detail
