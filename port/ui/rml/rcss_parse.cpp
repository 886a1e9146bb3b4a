// The style sheet reader: rules, selectors, and the values of the properties it knows.
#include "rml_internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace Rml::Detail {

// The casts matter because isspace is undefined for negative char values. Text of nothing but
// spaces comes back empty, as both ends meet at s.size().
static String trim(const String &s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a])) a++;
    while (b > a && isspace((unsigned char)s[b - 1])) b--;
    return s.substr(a, b - a);
}

static String lower(String s)
{
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// Cuts at the separator outside parentheses and trims each part, so "rgba(0, 0, 0, 9) 2px" split
// by space gives two parts. A space stands for any run of whitespace and yields no empty parts;
// other separators keep them, so "a,,b" split by comma gives three.
static Vector<String> split(const String &s, char by)
{
    Vector<String> parts;
    size_t start = 0;
    int depth = 0;
    // Runs one step past the end, where the separator itself stands in as the character and closes
    // the last part.
    for (size_t i = 0; i <= s.size(); i++) {
        char c = i < s.size() ? s[i] : by;
        if (c == '(') depth++;
        if (c == ')') depth--;
        bool cut = by == ' ' ? (i == s.size() || isspace((unsigned char)c)) && depth <= 0 : c == by && depth <= 0;
        if (!cut) continue;
        String part = trim(s.substr(start, i - start));
        if (!part.empty() || by != ' ') parts.push_back(part);
        start = i + 1;
    }
    return parts;
}

// Without used, the whole string must be a number; with it, parsing may stop early and used tells
// where the rest begins. Infinities, NaN and values too large for a float are refused. out may be
// overwritten even when the result is false.
static bool parse_number(const String &s, float &out, size_t *used = nullptr)
{
    if (s.empty()) return false;
    char *end = nullptr;
    out = strtof(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(out)) return false;
    if (used)
        *used = size_t(end - s.c_str());
    else if (*end)
        return false;
    return true;
}

// Reads a number and the unit directly after it, in either case. "1.5em" stops after three
// characters, since an e without digits is no exponent, and leaves "em". "12 px" is refused
// because the remaining " px" matches no name.
bool ParseLength(const String &text, Length &out)
{
    String s = lower(trim(text));
    if (s == "auto") {
        out = {0, Unit::Auto};
        return true;
    }
    float v;
    size_t used;
    if (!parse_number(s, v, &used)) return false;
    String unit = s.substr(used);
    // The empty name catches a bare number, which keeps a unit of its own instead of being taken
    // as pixels.
    static const struct {
        const char *name;
        Unit unit;
    } k_units[] = {{"", Unit::Number}, {"px", Unit::Px}, {"dp", Unit::Dp}, {"%", Unit::Percent}, {"em", Unit::Em}};
    for (const auto &u : k_units)
        if (unit == u.name) {
            out = {v, u.unit};
            return true;
        }
    return false;
}

// Appends one value from 0 to 15 per digit. On false, out may hold the digits before the bad one.
static bool hex_digits(const String &s, Vector<int> &out)
{
    for (char c : s) {
        if (!isxdigit((unsigned char)c)) return false;
        out.push_back(isdigit((unsigned char)c) ? c - '0' : tolower((unsigned char)c) - 'a' + 10);
    }
    return true;
}

static bool parse_hex_colour(const String &s, Colourb &out)
{
    Vector<int> d;
    if (!hex_digits(s, d)) return false;
    // Alpha starts opaque, for the forms with three channels.
    byte c[4] = {0, 0, 0, 255};
    if (d.size() == 3 || d.size() == 4) {
        // One digit stands for itself doubled, and d * 17 equals d * 16 + d: f becomes 255 and 8
        // becomes 136.
        for (size_t i = 0; i < d.size(); i++) c[i] = byte(d[i] * 17);
    } else if (d.size() == 6 || d.size() == 8) {
        for (size_t i = 0; i < d.size() / 2; i++) c[i] = byte(d[2 * i] * 16 + d[2 * i + 1]);
    } else {
        return false;
    }
    out = Colourb(c[0], c[1], c[2], c[3]);
    return true;
}

// rgb(r, g, b) and rgba(r, g, b, a), every channel 0 to 255.
static bool parse_function_colour(const String &s, Colourb &out)
{
    bool with_alpha = s.rfind("rgba(", 0) == 0;
    size_t open = s.find('(');
    // The caller has already found a parenthesis, so s is not empty and back() is valid.
    if ((!with_alpha && s.rfind("rgb(", 0) != 0) || s.back() != ')') return false;
    // Splitting by comma keeps empty parts, so "rgb(1,,2)" has the right count but fails below on
    // the empty number.
    Vector<String> parts = split(s.substr(open + 1, s.size() - open - 2), ',');
    if (parts.size() != (with_alpha ? 4u : 3u)) return false;
    byte c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < parts.size(); i++) {
        float v;
        if (!parse_number(parts[i], v) || v < 0 || v > 255) return false;
        // Rounds to nearest; the upper limit of 255 becomes 255.5 and is cut back to 255, so the
        // byte cannot wrap.
        c[i] = byte(v + 0.5f);
    }
    out = Colourb(c[0], c[1], c[2], c[3]);
    return true;
}

// Tries hex, then function notation, then the names, ignoring case. out is written only on
// success.
bool ParseColour(const String &text, Colourb &out)
{
    String s = lower(trim(text));
    if (s.empty()) return false;
    if (s[0] == '#') return parse_hex_colour(s.substr(1), out);
    if (s.find('(') != String::npos) return parse_function_colour(s, out);
    // As in CSS, green is the darker (0, 128, 0); the full channel has to be written as #0f0.
    static const struct {
        const char *name;
        Colourb colour;
    } k_names[] = {
        {"transparent", {0, 0, 0, 0}},  {"black", {0, 0, 0, 255}},      {"white", {255, 255, 255, 255}},
        {"red", {255, 0, 0, 255}},      {"green", {0, 128, 0, 255}},    {"blue", {0, 0, 255, 255}},
        {"yellow", {255, 255, 0, 255}}, {"gray", {128, 128, 128, 255}}, {"grey", {128, 128, 128, 255}},
    };
    for (const auto &n : k_names)
        if (s == n.name) {
            out = n.colour;
            return true;
        }
    return false;
}

// ---- Selectors ----

static bool parse_nth(const String &expr, SimpleSelector &sel)
{
    // Spaces are dropped first, so "2n + 1" and "2n+1" read the same.
    String e;
    for (char c : lower(expr))
        if (!isspace((unsigned char)c)) e += c;
    // The words must be replaced before the search for 'n', since "even" contains one.
    if (e == "odd") e = "2n+1";
    if (e == "even") e = "2n";
    // Splits a formula an+b at the n. "-n+3" leaves "-" for a, read as -1, and "+3" for b. Without
    // an n the whole text is b and a stays 0, which names a single position.
    size_t n = e.find('n');
    float a = 0, b = 0;
    if (n == String::npos) {
        if (!parse_number(e, b)) return false;
    } else {
        String as = e.substr(0, n), bs = e.substr(n + 1);
        if (as.empty() || as == "+")
            a = 1;
        else if (as == "-")
            a = -1;
        else if (!parse_number(as, a))
            return false;
        // The offset needs its sign, so "2n3" is refused; an absent offset leaves b at 0.
        if (!bs.empty() && ((bs[0] != '+' && bs[0] != '-') || !parse_number(bs, b))) return false;
    }
    sel.nth = true;
    sel.nth_a = int(a);
    sel.nth_b = int(b);
    return true;
}

// Each assignment also yields the true that is returned. The name must already be in lower case,
// as parse_compound passes it.
static bool parse_pseudo(const String &name, SimpleSelector &sel)
{
    if (name == "hover") return sel.hover = true;
    if (name == "first-child") return sel.first_child = true;
    if (name == "last-child") return sel.last_child = true;
    // The prefix has 10 characters, and 11 counts the closing parenthesis too: "nth-child(2n+1)"
    // is 15 long, leaving the 4 of "2n+1".
    if (name.rfind("nth-child(", 0) == 0 && name.back() == ')')
        return parse_nth(name.substr(10, name.size() - 11), sel);
    return false;
}

// Reads one selector part without spaces: an optional tag or '*', then classes, ids and
// pseudo-classes in any order. Specificity is added to what earlier parts contributed, 1 for a
// tag, 100 for a class or pseudo-class and 10000 for an id, so "div.row:hover" adds 201. Tags are
// lowered, while classes and ids keep their case.
static bool parse_compound(const String &text, SimpleSelector &sel, int &specificity)
{
    size_t i = 0;
    // Takes the longest run of name characters and moves i past it; the result is empty if there
    // is none.
    auto word = [&]() {
        size_t start = i;
        while (i < text.size() && (isalnum((unsigned char)text[i]) || text[i] == '-' || text[i] == '_')) i++;
        return text.substr(start, i - start);
    };
    if (i < text.size() && text[i] == '*') {
        i++;
    } else if (i < text.size() && isalpha((unsigned char)text[i])) {
        sel.tag = lower(word());
        specificity += 1;
    }
    while (i < text.size()) {
        char kind = text[i++];
        if (kind == ':') {
            size_t start = i;
            // A pseudo-class runs up to the next ':', '.' or '#', but a parenthesised argument is
            // jumped over whole. An argument that is never closed refuses the selector.
            while (i < text.size() && text[i] != ':' && text[i] != '.' && text[i] != '#') {
                if (text[i] == '(') i = text.find(')', i);
                if (i == String::npos) return false;
                i++;
            }
            if (!parse_pseudo(lower(text.substr(start, i - start)), sel)) return false;
            specificity += 100;
            continue;
        }
        String name = word();
        if (name.empty()) return false;
        if (kind == '.') {
            sel.classes.push_back(name);
            specificity += 100;
        } else if (kind == '#') {
            sel.id = name;
            specificity += 10000;
        } else {
            return false;
        }
    }
    return true;
}

// Splits the selector into parts and the combinators between them. combinators[i] joins parts[i]
// and parts[i + 1], so there is one fewer: "div > p a" gives three parts with '>' and ' '. out is
// assigned only on success.
bool ParseSelector(const String &text, Selector &out)
{
    Selector sel;
    String spaced;
    // Padding '>' with spaces makes "a>b" split into the same three tokens as "a > b".
    for (char c : text) {
        if (c == '>')
            spaced += " > ";
        else
            spaced += c;
    }
    char pending = 0;
    // Since split respects parentheses, "li:nth-child(2n + 1)" stays one token.
    for (const String &token : split(trim(spaced), ' ')) {
        if (token == ">") {
            // A '>' needs a part on its left, and two in a row are refused; one left over at the
            // end is caught after the loop.
            if (sel.parts.empty() || pending) return false;
            pending = '>';
            continue;
        }
        SimpleSelector part;
        if (!parse_compound(token, part, sel.specificity)) return false;
        if (!sel.parts.empty()) sel.combinators.push_back(pending ? pending : ' ');
        pending = 0;
        sel.parts.push_back(part);
    }
    if (sel.parts.empty() || pending) return false;
    out = sel;
    return true;
}

// ---- Properties ----

enum class Kind { Length, Colour, Keyword, Number, Text, Decorator };
struct PropertyInfo {
    const char *name;
    Kind kind;
    const char *keywords; // for Kind::Keyword, separated by spaces
};
// A declaration is accepted only if its name, after shorthands are expanded, is in this table. A
// new shorthand therefore needs its expanded names listed here, and a new keyword its place in the
// list.
static const PropertyInfo k_properties[] = {
    {"display", Kind::Keyword, "none block inline inline-block flex"},
    {"width", Kind::Length, nullptr},
    {"height", Kind::Length, nullptr},
    {"margin-top", Kind::Length, nullptr},
    {"margin-right", Kind::Length, nullptr},
    {"margin-bottom", Kind::Length, nullptr},
    {"margin-left", Kind::Length, nullptr},
    {"padding-top", Kind::Length, nullptr},
    {"padding-right", Kind::Length, nullptr},
    {"padding-bottom", Kind::Length, nullptr},
    {"padding-left", Kind::Length, nullptr},
    {"border-top-width", Kind::Length, nullptr},
    {"border-right-width", Kind::Length, nullptr},
    {"border-bottom-width", Kind::Length, nullptr},
    {"border-left-width", Kind::Length, nullptr},
    {"border-color", Kind::Colour, nullptr},
    {"background-color", Kind::Colour, nullptr},
    {"color", Kind::Colour, nullptr},
    {"font-family", Kind::Text, nullptr},
    {"font-size", Kind::Length, nullptr},
    {"font-weight", Kind::Keyword, "normal bold 400 700"},
    {"line-height", Kind::Length, nullptr},
    {"text-align", Kind::Keyword, "left center right"},
    {"white-space", Kind::Keyword, "normal pre nowrap"},
    {"vertical-align", Kind::Keyword, "baseline middle"},
    {"flex-grow", Kind::Number, nullptr},
    {"flex-basis", Kind::Length, nullptr},
    {"flex-direction", Kind::Keyword, "row"},
    {"align-items", Kind::Keyword, "flex-start center flex-end stretch"},
    {"justify-content", Kind::Keyword, "flex-start center flex-end space-between"},
    {"decorator", Kind::Decorator, nullptr},
};

// Compares whole words, so a value of "inline block" does not pass for "inline-block".
static bool keyword_in(const String &value, const char *list)
{
    for (const String &k : split(list, ' '))
        if (k == value) return true;
    return false;
}

// Only checks; the parsed results are thrown away and the declaration keeps its text.
static bool valid_value(const PropertyInfo &p, const String &value)
{
    Length l;
    Colourb c;
    float f;
    switch (p.kind) {
    case Kind::Length: return ParseLength(value, l);
    case Kind::Colour: return ParseColour(value, c);
    case Kind::Keyword: return keyword_in(lower(value), p.keywords);
    case Kind::Number: return parse_number(value, f);
    case Kind::Text: return !value.empty();
    case Kind::Decorator: {
        String v = lower(value);
        if (v == "none") return true;
        size_t open = v.find('(');
        String fn = open == String::npos ? "" : v.substr(0, open);
        // Matching the function name first also proves v is not empty, so back() is valid. Exactly
        // two colours must follow, separated by a space, as in "vertical-gradient(#000 #fff)".
        if ((fn != "horizontal-gradient" && fn != "vertical-gradient") || v.back() != ')') return false;
        Vector<String> colours = split(v.substr(open + 1, v.size() - open - 2), ' ');
        return colours.size() == 2 && ParseColour(colours[0], c) && ParseColour(colours[1], c);
    }
    }
    return false;
}

// expand_sides depends on this order, the one in which CSS lists side values.
static const char *const k_sides[4] = {"top", "right", "bottom", "left"};

// One to four values for the four sides, in the usual order.
static bool expand_sides(const String &prefix, const String &suffix, const String &value, Vector<Declaration> &out)
{
    Vector<String> v = split(value, ' ');
    if (v.empty() || v.size() > 4) return false;
    // A missing right or bottom copies the top, and a missing left copies the right: "1px 2px 3px"
    // gives 1, 2, 3 and 2.
    const String four[4] = {v[0], v.size() > 1 ? v[1] : v[0], v.size() > 2 ? v[2] : v[0],
                            v.size() > 3 ? v[3] : (v.size() > 1 ? v[1] : v[0])};
    for (int i = 0; i < 4; i++) out.push_back({prefix + k_sides[i] + suffix, four[i]});
    return true;
}

// False means either that the name is no shorthand or that its value is bad. Both are handled
// alike: the caller then looks the name up as it stands, and a shorthand is not in k_properties,
// so a bad one is refused there. out must come in empty and may be partly filled on false.
static bool expand_shorthand(const String &name, const String &value, Vector<Declaration> &out)
{
    if (name == "margin" || name == "padding") return expand_sides(name + "-", "", value, out);
    if (name == "border-width") return expand_sides("border-", "-width", value, out);
    if (name == "border") {
        Length l;
        Colourb c;
        // The parts may come in any order. "1px solid red" gives four widths and a border-color;
        // "solid" is accepted but produces nothing, so alone it is not enough.
        for (const String &part : split(value, ' ')) {
            if (ParseLength(part, l)) {
                for (const char *side : k_sides) out.push_back({String("border-") + side + "-width", part});
            } else if (ParseColour(part, c)) {
                out.push_back({"border-color", part});
            } else if (lower(part) != "solid") {
                return false;
            }
        }
        return !out.empty();
    }
    if (name == "flex") {
        Vector<String> v = split(lower(value), ' ');
        // Both keywords are rewritten to the two-value form, so the code below sees just numbers
        // and a basis.
        if (v.size() == 1 && v[0] == "none") v = {"0", "auto"};
        if (v.size() == 1 && v[0] == "auto") v = {"1", "auto"};
        if (v.empty() || v.size() > 3) return false;
        out.push_back({"flex-grow", v[0]});
        // With three values the middle one is passed over: "1 0 50%" gives grow 1 and basis 50%. A
        // lone "1" gets a basis of 0px.
        out.push_back({"flex-basis", v.size() == 3 ? v[2] : v.size() == 2 ? v[1] : "0px"});
        return true;
    }
    return false;
}

// All or nothing: "margin: 1px red" fails on its right side, so out gains none of the four
// margins. The name is lowered, but the value keeps its case, which matters for font families.
bool ExpandDeclaration(const String &raw_name, const String &raw_value, Vector<Declaration> &out)
{
    String name = lower(trim(raw_name)), value = trim(raw_value);
    Vector<Declaration> expanded;
    if (!expand_shorthand(name, value, expanded)) expanded.push_back({name, value});
    for (const Declaration &d : expanded) {
        const PropertyInfo *info = nullptr;
        for (const PropertyInfo &p : k_properties)
            if (d.name == p.name) info = &p;
        if (!info || !valid_value(*info, d.value)) return false;
    }
    out.insert(out.end(), expanded.begin(), expanded.end());
    return true;
}

// ---- Style sheets ----

static String strip_comments(const String &text)
{
    String out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            if (end == String::npos) break;
            i = end + 1;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

static void parse_declarations(const String &body, Vector<Declaration> &out)
{
    for (const String &item : split(body, ';')) {
        // Splitting by ';' leaves an empty item after a final semicolon; it is skipped without a
        // warning.
        if (item.empty()) continue;
        size_t colon = item.find(':');
        // A bad declaration is dropped by itself and the rest of the block still counts. The cut
        // is at the first colon, so later ones belong to the value.
        if (colon == String::npos || !ExpandDeclaration(item.substr(0, colon), item.substr(colon + 1), out))
            Log::Message(Log::LT_WARNING, "Ignoring style declaration '%s'", item.c_str());
    }
}

// Appends to the sheet and goes on after a bad rule, warning about it. A block ends at the first
// '}' after its '{', so nested blocks are not understood.
void ParseStyleSheet(const String &raw, StyleSheet &sheet)
{
    String text = strip_comments(raw);
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('{', i);
        if (open == String::npos) {
            if (!trim(text.substr(i)).empty()) Log::Message(Log::LT_WARNING, "Ignoring style text without a block");
            return;
        }
        size_t close = text.find('}', open);
        if (close == String::npos) {
            Log::Message(Log::LT_WARNING, "Ignoring an unclosed style block");
            return;
        }
        String selectors = trim(text.substr(i, open - i));
        Vector<Declaration> declarations;
        parse_declarations(text.substr(open + 1, close - open - 1), declarations);
        i = close + 1;
        // Each selector in a comma list becomes its own rule, with its own specificity and a copy
        // of the declarations; a bad one does not take the others with it.
        for (const String &one : split(selectors, ',')) {
            Rule rule;
            if (!ParseSelector(one, rule.selector)) {
                Log::Message(Log::LT_WARNING, "Ignoring style rule with selector '%s'", one.c_str());
                continue;
            }
            rule.declarations = declarations;
            // Taken from the sheet's size, so the numbering carries on when several style texts
            // are read into one sheet.
            rule.order = int(sheet.rules.size());
            sheet.rules.push_back(std::move(rule));
        }
    }
}

} // namespace Rml::Detail
