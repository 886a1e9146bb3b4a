// The markup reader: tags, attributes, text and entities into elements.
#include "rml_internal.h"

#include <cctype>
#include <cstring>

namespace Rml::Detail {

// Code points from 0x110000 up append nothing. U+00A0 takes the two-byte branch: 0xC0 | 2 gives
// C2, and 0x80 | 0x20 gives A0.
static void append_utf8(String &out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Reads "#65" or "#x41", both giving 65. c means something only when the result is true, since a
// bad digit leaves a partial value behind.
static bool numeric_entity(const String &name, uint32_t &c)
{
    if (name.size() < 2 || name[0] != '#') return false;
    bool hex = name[1] == 'x' || name[1] == 'X';
    size_t start = hex ? 2 : 1;
    // Eight digits at most keep c within 32 bits in either base, so the sum below cannot wrap.
    if (start >= name.size() || name.size() - start > 8) return false;
    c = 0;
    for (size_t i = start; i < name.size(); i++) {
        int d = isdigit((unsigned char)name[i])           ? name[i] - '0'
                : hex && isxdigit((unsigned char)name[i]) ? tolower((unsigned char)name[i]) - 'a' + 10
                                                          : -1;
        if (d < 0) return false;
        c = c * (hex ? 16 : 10) + d;
    }
    return c > 0 && c < 0x110000 && !(c >= 0xD800 && c < 0xE000);
}

// Unknown entities are kept as they are written.
void DecodeEntities(const String &in, String &out)
{
    static const struct {
        const char *name, *text;
    } k_named[] = {{"quot", "\""}, {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    // in and out must be different strings, as clearing out would otherwise empty the input. The
    // output is not scanned again, so "&amp;lt;" becomes "&lt;" and stays so.
    out.clear();
    for (size_t i = 0; i < in.size(); i++) {
        size_t end = in[i] == '&' ? in.find(';', i) : String::npos;
        // The longest numeric form, "&#x" with eight digits, has its semicolon 11 characters on,
        // within the limit.
        if (end == String::npos || end - i > 12) {
            out += in[i];
            continue;
        }
        String name = in.substr(i + 1, end - i - 1);
        const char *named = nullptr;
        for (const auto &e : k_named)
            if (name == e.name) named = e.text;
        uint32_t code;
        if (named)
            out += named;
        else if (numeric_entity(name, code))
            append_utf8(out, code);
        else {
            // Only the ampersand is copied, so an entity inside the rejected stretch is still
            // found: in "a & b &lt; c" the first try sees " b &lt", the second decodes "lt".
            out += in[i];
            continue;
        }
        i = end;
    }
}

namespace {

// A cursor over the markup that the functions below share and move past what they take. It refers
// to the text without copying it, so the text must outlive the reader.
struct Reader {
    const String &s;
    size_t i;
    String error;

    explicit Reader(const String &text, size_t at = 0) : s(text), i(at) {}

    bool at(const char *prefix) const
    {
        return s.compare(i, strlen(prefix), prefix) == 0;
    }
    void skip_space()
    {
        while (i < s.size() && isspace((unsigned char)s[i])) i++;
    }
    // Names come back in lower case, so tags match whatever their case. Without a name character
    // at i the result is empty and i stays put, which open_tag and read_attributes report as
    // errors.
    String name()
    {
        size_t start = i;
        while (i < s.size() && (isalnum((unsigned char)s[i]) || s[i] == '-' || s[i] == '_' || s[i] == ':')) i++;
        String n = s.substr(start, i - start);
        for (char &c : n) c = (char)tolower((unsigned char)c);
        return n;
    }
    // Returns false so that a caller can fail in one statement. ParseMarkup logs i as it stands
    // then as the offset.
    bool fail(const String &what)
    {
        error = what;
        return false;
    }
};

// These tags never become the current element, so they need no "/>", and a "</br>" fails as
// unexpected.
bool is_void(const String &tag)
{
    return tag == "img" || tag == "br";
}

// On success r.i is past ">" or "/>". self_closing is set here but not cleared, so the caller must
// start it at false.
bool read_attributes(Reader &r, Element *e, bool &self_closing)
{
    for (;;) {
        r.skip_space();
        if (r.i >= r.s.size()) return r.fail("unfinished tag");
        if (r.at("/>")) {
            r.i += 2;
            self_closing = true;
            return true;
        }
        if (r.s[r.i] == '>') {
            r.i++;
            return true;
        }
        String name = r.name();
        if (name.empty()) return r.fail("bad attribute");
        r.skip_space();
        String value;
        if (r.i < r.s.size() && r.s[r.i] == '=') {
            r.i++;
            r.skip_space();
            if (r.i >= r.s.size()) return r.fail("unfinished attribute");
            char quote = r.s[r.i];
            if (quote != '"' && quote != '\'') return r.fail("attribute value without quotes");
            // The value runs to the same quote character, so the other quote and ">" may stand
            // inside it.
            size_t end = r.s.find(quote, r.i + 1);
            if (end == String::npos) return r.fail("unfinished attribute value");
            DecodeEntities(r.s.substr(r.i + 1, end - r.i - 1), value);
            r.i = end + 1;
        }
        ElementState &st = S(e);
        if (name == "id")
            st.id = value;
        else if (name == "class") {
            // A second class attribute replaces the classes of the first, though both stay in the
            // attributes.
            st.classes.clear();
            size_t p = 0;
            while (p < value.size()) {
                while (p < value.size() && isspace((unsigned char)value[p])) p++;
                size_t q = p;
                while (q < value.size() && !isspace((unsigned char)value[q])) q++;
                if (q > p) st.classes.push_back(value.substr(p, q - p));
                p = q;
            }
        }
        st.attributes.emplace_back(name, value);
    }
}

void add_text(Element *parent, const String &raw)
{
    // Blankness is judged before decoding, so spaces between tags make no node while a lone
    // "&nbsp;" does.
    bool blank = true;
    for (char c : raw) blank = blank && isspace((unsigned char)c);
    if (blank) return;
    String text;
    DecodeEntities(raw, text);
    auto node = std::make_unique<ElementText>(text);
    S(node.get()).parent = parent;
    S(parent).children.push_back(std::move(node));
}

bool skip_special(Reader &r)
{
    // A comment may contain ">", so it needs its own ending; the other forms end at the first ">".
    const char *end = r.at("<!--") ? "-->" : ">";
    size_t found = r.s.find(end, r.i);
    if (found == String::npos) return r.fail("unfinished comment or declaration");
    r.i = found + strlen(end);
    return true;
}

bool read_style(Reader &r, String *style_text)
{
    size_t end = r.i;
    for (;; end++) {
        end = r.s.find("</", end);
        if (end == String::npos) return r.fail("unfinished <style>");
        // Only "</" followed by the name style ends the block; any other stays in the style text.
        // A separate reader leaves r.i at the start of the content for the copy below.
        Reader probe(r.s, end + 2);
        if (probe.name() == "style") break;
    }
    if (style_text) *style_text += r.s.substr(r.i, end - r.i) + "\n";
    r.i = r.s.find('>', end);
    if (r.i == String::npos) return r.fail("unfinished </style>");
    r.i++;
    return true;
}

bool close_tag(Reader &r, Element *root, Element *&current)
{
    r.i += 2;
    String name = r.name();
    r.skip_space();
    if (r.i >= r.s.size() || r.s[r.i] != '>') return r.fail("bad closing tag");
    r.i++;
    // Nothing is closed implicitly: "<p><b></p>" fails because b is still current. The element
    // being parsed into cannot be closed by its own content.
    if (current == root || S(current).tag != name) return r.fail("unexpected </" + name + ">");
    current = S(current).parent;
    return true;
}

bool open_tag(Reader &r, Element *&current, String *style_text)
{
    r.i++;
    String name = r.name();
    if (name.empty()) return r.fail("bad tag");
    auto element = std::make_unique<Element>(name);
    bool self_closing = false;
    if (!read_attributes(r, element.get(), self_closing)) return false;
    // A style element never joins the tree; its Element only takes the attributes and is freed on
    // return.
    if (name == "style") return self_closing || read_style(r, style_text);
    Element *e = element.get();
    S(e).parent = current;
    // The element joins the tree only once its attributes are read, so a failed tag leaves nothing
    // half-made there. The parent's list owns it from here on, and e still points to it.
    S(current).children.push_back(std::move(element));
    if (!self_closing && !is_void(name)) current = e;
    return true;
}

} // namespace

// On failure the elements read before the error stay under parent. In "a<b>c</b>", "a" goes under
// parent, b becomes current and takes "c", and "</b>" makes parent current again.
bool ParseMarkup(const String &rml, Element *parent, String *style_text)
{
    Reader r(rml);
    Element *current = parent;
    size_t text_start = 0;
    bool ok = true;
    while (ok && r.i < rml.size()) {
        if (rml[r.i] != '<') {
            r.i++;
            continue;
        }
        // Text is added before the tag is handled, so text ahead of a closing tag goes to the
        // element being closed. A comment between two pieces of text leaves two nodes.
        add_text(current, rml.substr(text_start, r.i - text_start));
        if (r.at("<!") || r.at("<?"))
            ok = skip_special(r);
        else if (r.at("</"))
            ok = close_tag(r, parent, current);
        else
            ok = open_tag(r, current, style_text);
        text_start = r.i;
    }
    if (ok) add_text(current, rml.substr(text_start));
    if (ok && current != parent) ok = r.fail("<" + S(current).tag + "> is not closed");
    if (!ok) Log::Message(Log::LT_ERROR, "Failed to parse markup: %s (offset %zu)", r.error.c_str(), r.i);
    return ok;
}

} // namespace Rml::Detail
