// The document library's readers: markup and entities, selectors and their specificity,
// colours and units, declarations and the cascade.
#include "port/ui/rml/rml_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Rml;
using namespace Rml::Detail;

namespace {

// tag#id.class(children) and "text", children separated by commas.
std::string Dump(const Element *e)
{
    // Text is quoted without escaping, so quotes inside it appear as they are. A childless element
    // gets no parentheses, which keeps the expected trees short.
    const ElementState &st = S(e);
    if (st.is_text) return "\"" + st.text + "\"";
    std::string out = st.tag;
    if (!st.id.empty()) out += "#" + st.id;
    for (const std::string &c : st.classes) out += "." + c;
    if (st.children.empty()) return out;
    out += "(";
    for (size_t i = 0; i < st.children.size(); i++) out += (i ? "," : "") + Dump(st.children[i].get());
    return out + ")";
}

// Keeps the messages so that tests can count and read them. Returning true tells the library to
// carry on after a message.
class LogCapture : public SystemInterface {
  public:
    std::vector<std::string> lines;
    bool LogMessage(Log::Type, const String &message) override
    {
        lines.push_back(message);
        return true;
    }
};

// Installs the capture for tests that provoke log messages. It is removed in TearDown because the
// library would otherwise keep a pointer to a destroyed member.
class Quiet : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SetSystemInterface(&log);
    }
    void TearDown() override
    {
        SetSystemInterface(nullptr);
    }
    LogCapture log;
};

using MarkupTest = Quiet;

TEST_F(MarkupTest, ElementsAttributesTextAndEntities)
{
    // Tag names are lowered, runs of spaces between classes count as one, text of white space
    // alone makes no node, and a comment splits the text around it into two nodes. A reference
    // that cannot be decoded stays as written: 0xD800 is a surrogate, not a character. The
    // non-breaking space becomes its two UTF-8 bytes.
    const struct {
        const char *rml, *tree;
    } cases[] = {
        {"<div id=\"a\" class=\"x  y\"><span>hi</span></div>", "div#a.x.y(span(\"hi\"))"},
        {"<img src='p'/>after", "img,\"after\""},
        {"a<br>b", "\"a\",br,\"b\""},
        {"<DIV Class=\"k\"></DIV>", "div.k"},
        {"<p>one <!-- not <b>this</b> --> two</p>", "p(\"one \",\" two\")"},
        {"<p>  \n  </p><q/>", "p,q"},
        {"<p>&quot;&amp;&lt;&gt;&apos;&#65;&#x42;&nbsp;</p>", "p(\"\"&<>'AB\xC2\xA0\")"},
        {"<p>&unknown; & &#xD800; &#;</p>", "p(\"&unknown; & &#xD800; &#;\")"},
        {"<p id=\"&lt;x&gt;\"></p>", "p#<x>"},
        {"<?xml version=\"1.0\"?><!DOCTYPE x><a></a>", "a"},
    };
    for (const auto &c : cases) {
        // A new root for each case, since the parsed elements are put beneath the one passed in.
        Element root("#root");
        ASSERT_TRUE(ParseMarkup(c.rml, &root, nullptr)) << c.rml;
        EXPECT_EQ(Dump(&root), std::string("#root(") + c.tree + ")") << c.rml;
    }
    // Unknown entities and lone ampersands are accepted without a message.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MarkupTest, MalformedMarkupIsRefusedWithALine)
{
    // The cases cover tags left open, closed without an opening or closed in the wrong order,
    // attribute values without quotes or without an end, and tags, comments and style blocks cut
    // off by the end of the input.
    const char *cases[] = {"<div>",
                           "</span>",
                           "<div><span></div></span>",
                           "<div a=b></div>",
                           "<div a=\"b></div>",
                           "<div",
                           "<!-- never closed",
                           "<style>p {}",
                           "< >"};
    for (const char *rml : cases) {
        Element root("#root");
        // The capture is shared by the whole loop, so it is emptied first to make the count of
        // exactly one line apply to this case alone.
        log.lines.clear();
        EXPECT_FALSE(ParseMarkup(rml, &root, nullptr)) << rml;
        ASSERT_EQ(log.lines.size(), 1u) << rml;
        EXPECT_EQ(log.lines[0].rfind("Failed to parse markup: ", 0), 0u) << log.lines[0];
    }
}

TEST_F(MarkupTest, StyleBlocksAreCollectedNotKept)
{
    Element root("#root");
    String style;
    // The text of both blocks is collected in the one string, and the closing tag is matched
    // whatever its case. No style element appears in the tree.
    ASSERT_TRUE(
        ParseMarkup("<head><style>p { color: red; }</style></head><body><style>q{}</STYLE></body>", &root, &style));
    EXPECT_EQ(Dump(&root), "#root(head,body)");
    EXPECT_NE(style.find("p { color: red; }"), String::npos);
    EXPECT_NE(style.find("q{}"), String::npos);
}

TEST_F(MarkupTest, MalformedInnerMarkupLeavesTheChildren)
{
    Element root("#root");
    root.SetInnerRML("<a></a><b>x</b>");
    // The unclosed tag makes the call fail, and the children set before must still be there, not a
    // half replaced list.
    root.SetInnerRML("<c>");
    EXPECT_EQ(Dump(&root), "#root(a,b(\"x\"))");
    root.SetInnerRML("<d/>");
    EXPECT_EQ(Dump(&root), "#root(d)");
    // The new child must name the element itself as its parent, not some holder used while
    // parsing.
    EXPECT_EQ(root.GetChild(0)->GetParentNode(), &root);
}

TEST(Selectors, SpecificityAndRefusals)
{
    // An id counts 10000, a class or pseudo-class 100 and a tag 1, while the star and the
    // combinators count nothing. So div.a.b is 1 + 2 x 100 = 201 and #tab1.active is 10000 + 100 =
    // 10100.
    const struct {
        const char *text;
        int specificity; // -1: refused
    } cases[] = {
        {"div", 1},
        {"*", 0},
        {".a", 100},
        {"#x", 10000},
        {"div.a.b", 201},
        {"#tab1.active", 10100},
        {".list .row:nth-child(even)", 300},
        {"body > div span", 3},
        {".tab:hover", 200},
        {"p:first-child:last-child", 201},
        {":nth-child(2n + 1)", 100},
        {"", -1},
        {"> a", -1},
        {"a >", -1},
        {"a > > b", -1},
        {".", -1},
        {"a:visited", -1},
        {":nth-child(x)", -1},
        {"a$b", -1},
    };
    for (const auto &c : cases) {
        Selector s;
        bool ok = ParseSelector(c.text, s);
        // A refused selector is mapped to -1, so one comparison checks both the refusal and the
        // number.
        EXPECT_EQ(ok ? s.specificity : -1, c.specificity) << "'" << c.text << "'";
    }
}

TEST(Selectors, MatchAgainstASmallTree)
{
    // The document element itself plays the body, which is why a selector starting with body can
    // match below it.
    ElementDocument doc;
    ASSERT_TRUE(ParseMarkup("<div id=\"top\" class=\"list\"><div class=\"row\"><span>a</span></div>"
                            "<div class=\"row current\"><p><span id=\"deep\">b</span></p></div>"
                            "<div class=\"row\"></div></div>",
                            &doc, nullptr));
    Element *top = doc.GetElementById("top");
    Element *second = top->GetChild(1), *third = top->GetChild(2), *deep = doc.GetElementById("deep");
    // Children are counted from 1, so the second row is even and the third is odd. For -n+2, n = 0
    // and 1 give positions 2 and 1 and larger n gives none, which leaves the third row out. The
    // deep span sits in a p, so the child combinator from the list fails where the descendant one
    // succeeds.
    const struct {
        const char *selector;
        const Element *element;
        bool matches;
    } cases[] = {
        {".row", second, true},
        {".row.current", second, true},
        {".row.current", third, false},
        {".list .row", third, true},
        {".list > .row", third, true},
        {".list > span", deep, false},
        {".list span", deep, true},
        {"div > p > span", deep, true},
        {"#top .current span#deep", deep, true},
        {".row:nth-child(even)", second, true},
        {".row:nth-child(odd)", second, false},
        {".row:nth-child(3)", third, true},
        {".row:nth-child(-n+2)", third, false},
        {".row:first-child", second, false},
        {".row:last-child", third, true},
        {"span:first-child:last-child", deep, true},
        {"body .row", second, true},
        {".row:hover", second, false},
    };
    for (const auto &c : cases) {
        Selector s;
        ASSERT_TRUE(ParseSelector(c.selector, s)) << c.selector;
        EXPECT_EQ(SelectorMatches(s, c.element), c.matches) << c.selector;
    }
    // Matching reads the hover flag from the element's state, so it can be set directly, without a
    // context or a pointer.
    S(second).hover = true;
    Selector hover;
    ASSERT_TRUE(ParseSelector(".row:hover", hover));
    EXPECT_TRUE(SelectorMatches(hover, second));
}

TEST(Values, Colours)
{
    // Short forms double each digit, so #1234 becomes 11 22 33 44 in hexadecimal. Alpha is 255
    // when it is not given and runs from 0 to 255 in rgba as well. Outer spaces and the case of
    // names do not matter, but a wrong count of digits or parts, or a part above 255, is refused.
    const struct {
        const char *text;
        bool ok;
        Colourb colour;
    } cases[] = {
        {"#060c21", true, {6, 12, 33, 255}},
        {"#FfF", true, {255, 255, 255, 255}},
        {"#1234", true, {0x11, 0x22, 0x33, 0x44}},
        {"#10204A80", true, {0x10, 0x20, 0x4A, 0x80}},
        {"rgb(1, 2, 3)", true, {1, 2, 3, 255}},
        {"rgba(10,20,30,128)", true, {10, 20, 30, 128}},
        {"  transparent ", true, {0, 0, 0, 0}},
        {"White", true, {255, 255, 255, 255}},
        {"#12345", false, {}},
        {"#ggg", false, {}},
        {"rgb(1, 2)", false, {}},
        {"rgb(1, 2, 300)", false, {}},
        {"rgba(1, 2, 3)", false, {}},
        {"chartreuse", false, {}},
        {"", false, {}},
    };
    for (const auto &c : cases) {
        Colourb got;
        EXPECT_EQ(ParseColour(c.text, got), c.ok) << c.text;
        // The colour is compared only on success; what a refused text leaves in it is not laid
        // down.
        if (c.ok) {
            EXPECT_EQ(got, c.colour) << c.text;
        }
    }
}

TEST(Values, Lengths)
{
    // A bare number keeps a unit of its own and is not turned into pixels, so that a later step
    // can decide what it means. The unit must follow the number directly, and a number too large
    // to hold is refused, not clamped.
    const struct {
        const char *text;
        bool ok;
        Length length;
    } cases[] = {
        {"16dp", true, {16, Unit::Dp}},
        {"1.5em", true, {1.5f, Unit::Em}},
        {"100%", true, {100, Unit::Percent}},
        {"-4px", true, {-4, Unit::Px}},
        {"0", true, {0, Unit::Number}},
        {"2", true, {2, Unit::Number}},
        {"auto", true, {0, Unit::Auto}},
        {"12 px", false, {}},
        {"px", false, {}},
        {"3pt", false, {}},
        {"", false, {}},
        {"1e400px", false, {}},
    };
    for (const auto &c : cases) {
        Length got;
        EXPECT_EQ(ParseLength(c.text, got), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(got, c.length) << c.text;
        }
    }
}

TEST(Values, ShorthandsExpandAndUnknownsAreRefused)
{
    // Two values mean top and bottom, then right and left; with three, the left side copies the
    // right. Names are lowered and values trimmed before they are looked up.
    const struct {
        const char *name, *value;
        std::vector<std::string> expanded; // name=value; empty: refused
    } cases[] = {
        {"margin", "1dp 2dp", {"margin-top=1dp", "margin-right=2dp", "margin-bottom=1dp", "margin-left=2dp"}},
        {"padding", "1px 2px 3px", {"padding-top=1px", "padding-right=2px", "padding-bottom=3px", "padding-left=2px"}},
        {"border",
         "2dp #fff",
         {"border-top-width=2dp", "border-right-width=2dp", "border-bottom-width=2dp", "border-left-width=2dp",
          "border-color=#fff"}},
        {"flex", "1", {"flex-grow=1", "flex-basis=0px"}},
        {"flex", "none", {"flex-grow=0", "flex-basis=auto"}},
        {"Display", " flex ", {"display=flex"}},
        {"decorator", "horizontal-gradient(#f00 #00f)", {"decorator=horizontal-gradient(#f00 #00f)"}},
        {"decorator", "linear-gradient(#f00, #00f)", {}},
        {"display", "grid", {}},
        {"margin", "1px 2px 3px 4px 5px", {}},
        {"colour", "#fff", {}},
        {"width", "wide", {}},
    };
    for (const auto &c : cases) {
        Vector<Declaration> out;
        bool ok = ExpandDeclaration(c.name, c.value, out);
        std::vector<std::string> got;
        for (const Declaration &d : out) got.push_back(d.name + "=" + d.value);
        EXPECT_EQ(ok, !c.expanded.empty()) << c.name << ": " << c.value;
        // This also holds for refused declarations, where the list must stay empty: five margin
        // values do not leave the first four behind.
        EXPECT_EQ(got, c.expanded) << c.name << ": " << c.value;
    }
}

using CascadeTest = Quiet;

TEST_F(CascadeTest, SpecificityThenOrderThenInheritance)
{
    ElementDocument doc;
    ASSERT_TRUE(ParseMarkup("<div id=\"a\" class=\"x\"><span id=\"b\" class=\"y\">t</span></div>", &doc, nullptr));
    StyleSheet sheet;
    // The rules are ordered so that position alone would give wrong answers: the id rule comes
    // before the class rule that also sets the width, and div.x (101) comes before the last .x
    // (100). The last three rules are broken, and the good ones before them must still apply.
    ParseStyleSheet("/* comment */ body { font-size: 10dp; color: #010203; }"
                    "#a { width: 5px; } .x { width: 7px; height: 1px; } div.x { height: 2px; } .x { height: 3px; }"
                    "span { font-size: 2em; line-height: 1.5; margin: 1em; } .y { color: #ffffff; }"
                    "div, span { text-align: center; } p { width: } q { oops } r {",
                    sheet);
    // At ratio 2, 10dp becomes 20 px. The span's 2em doubles the inherited 20 to 40, and its other
    // lengths follow from that: line height 1.5 x 40 = 60 and margin 1em = 40.
    ComputeStyles(&doc, sheet, 2.0f);
    const ComputedStyle &a = S(doc.GetElementById("a")).style, &b = S(doc.GetElementById("b")).style;
    EXPECT_EQ(a.width, (Length{5, Unit::Px})) << "the id beats the class that comes later";
    EXPECT_EQ(a.height, (Length{2, Unit::Px})) << "div.x beats the later .x";
    EXPECT_EQ(a.font_size, 20.0f) << "dp at ratio 2, inherited from the body";
    EXPECT_EQ(a.colour, (Colourb{1, 2, 3, 255}));
    EXPECT_EQ(b.font_size, 40.0f);
    EXPECT_EQ(b.line_height, 60.0f);
    EXPECT_EQ(b.margin[3], (Length{40, Unit::Px})) << "em of the element's own size";
    EXPECT_EQ(b.colour, (Colourb{255, 255, 255, 255}));
    EXPECT_EQ(b.text_align, TextAlign::Center);
    EXPECT_EQ(b.width.unit, Unit::Auto) << "width is not inherited";
    // No rule can select a text node, so its colour has to come from its parent, while display is
    // not inherited and stays inline.
    const ComputedStyle &text = S(doc.GetElementById("b")->GetChild(0)).style;
    EXPECT_EQ(text.colour, b.colour);
    EXPECT_EQ(text.display, Display::Inline);
    EXPECT_EQ(log.lines.size(), 3u) << "two bad declarations and one unclosed block";
}

} // namespace
