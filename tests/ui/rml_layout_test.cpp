// The document library as a whole: the boxes of a small document, hit tests and the parent
// walk, hover, and the geometry it hands to the render interface.
#include "tests/ui/recording_render.h"

#include <RmlUi/Core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty vector and no
// error here, so it is up to the caller to notice.
std::vector<Rml::byte> ReadFont(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The numbers expected by the tests below are worked out from these lengths, so a change to one
// rule can move the boxes of several tests. The elements inside a row touch each other because
// text kept between them would become a flex item of its own, shifting both the boxes and the
// child indices that the tests use.
const char k_document[] = R"(<rml><head><style>
body { font-family: Lato; font-size: 20px; color: #ffffff; }
div { display: block; }
#outer { width: 400px; padding: 10px 20px; margin: 5px; border: 2px #ff0000; background-color: #102030; }
.row { display: flex; height: 40px; align-items: center; }
.a { width: 100px; height: 20px; background-color: #00ff00; }
.a:hover { background-color: #0000ff; }
.grow { flex: 1; height: 10px; }
.c { width: 50px; height: 30px; margin-left: 10px; }
.pct { width: 50%; height: 8px; }
#text { width: 300px; text-align: center; }
#narrow { width: 60px; }
img { display: inline-block; width: 12px; height: 6px; }
.fade { decorator: horizontal-gradient(#ff000080 #0000ff); height: 4px; }
.inner { display: flex; }
</style></head><body>
<div id="outer"><div class="row" id="row"><div class="a" id="a"></div><div class="grow" id="g"></div><div class="c" id="c"></div></div><div class="pct" id="p"></div></div>
<div id="text">Keys</div>
<div id="narrow">Move left</div>
<div id="pics"><img id="i1" src="pic"/><img id="i2" src="pic"/><img id="i3" src="missing"/></div>
<div class="fade" id="fade"></div>
<div class="row" id="labels"><div class="a" id="before"></div>Action<div class="c" id="after"></div></div>
<div class="row"><div class="inner" id="inner">Action</div><div class="a" id="next"></div></div>
</body></rml>)";

// Every test gets a freshly started library, an 800 x 600 context and a document that has been
// shown and updated once. Boxes can therefore be read straight away, while a test that looks at
// drawing has to call Render itself.
class DocumentTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The picture is 24 x 12 but the style sheet asks for 12 x 6, so the two sizes can be told
        // apart in the drawn vertices.
        render.sizes["pic"] = {24, 12};
        Rml::SetRenderInterface(&render);
        // A failed ASSERT in SetUp makes the test body be skipped, which is why the tests use
        // context and doc without checking them again. TearDown runs all the same.
        ASSERT_TRUE(Rml::Initialise());
        // A Span only views the bytes and does not own them, so they are kept in a member that
        // lives until after Shutdown.
        regular = ReadFont(SKV_LATO_REGULAR_PATH);
        ASSERT_TRUE(Rml::LoadFontFace(Rml::Span<const Rml::byte>(regular.data(), regular.size()), "Lato",
                                      Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal));
        context = Rml::CreateContext("test", Rml::Vector2i(800, 600));
        ASSERT_NE(context, nullptr);
        doc = context->LoadDocumentFromMemory(k_document);
        ASSERT_NE(doc, nullptr);
        // A loaded document starts hidden, so it is shown before the update whose layout the tests
        // read.
        doc->Show();
        context->Update();
    }
    void TearDown() override
    {
        // Shutdown releases geometry and textures through the render interface, so it has to come
        // before the interface is taken away, and both before the recorder is destroyed with the
        // fixture.
        Rml::Shutdown();
        Rml::SetRenderInterface(nullptr);
    }
    Rml::Element *Get(const char *id)
    {
        Rml::Element *e = doc->GetElementById(id);
        // ASSERT cannot be used in a function that returns a value, so a missing id is only
        // reported here and the null still reaches the caller.
        EXPECT_NE(e, nullptr) << id;
        return e;
    }
    // The vertices drawn for the element's own background, border and picture.
    std::vector<const RecordingRender::Draw *> DrawsAt(const std::vector<RecordingRender::Draw> &draws, Rml::Element *e)
    {
        // An element is recognised by its draws' translation being exactly its top left corner, so
        // two drawn elements with the same corner would be mixed up. The result points into draws,
        // which must outlive it and stay unchanged.
        std::vector<const RecordingRender::Draw *> out;
        for (const auto &d : draws)
            if (d.translation == Rml::Vector2f(e->GetAbsoluteLeft(), e->GetAbsoluteTop())) out.push_back(&d);
        return out;
    }
    RecordingRender render;
    std::vector<Rml::byte> regular;
    // The context and the document belong to the library. Both pointers dangle once Shutdown has
    // run.
    Rml::Context *context = nullptr;
    Rml::ElementDocument *doc = nullptr;
};

TEST_F(DocumentTest, BoxesOfBlocksAndAFlexRow)
{
    // Inside the outer box, content starts at margin + border + padding: 5 + 2 + 20 = 27 across
    // and 5 + 2 + 10 = 17 down. Centring in the 40 px row adds half the room left, so the 20 px
    // high box sits at 17 + 10 = 27 and the 30 px one at 17 + 5 = 22.
    const struct {
        const char *id;
        float x, y, w, h;
    } cases[] = {
        {"outer", 5, 5, 444, 72},                         // 400 + 2 x 20 padding + 2 x 2 border; rows 40 + 8
        {"row", 27, 17, 400, 40}, {"a", 27, 27, 100, 20}, // centred in the row
        {"g", 127, 32, 240, 10},                          // the room left: 400 - 100 - 60
        {"c", 377, 22, 50, 30},                           // after its 10 px margin
        {"p", 27, 57, 200, 8},                            // half its container
    };
    // Every expected value is a whole number that a float holds exactly, so plain equality is
    // enough here; the tests that depend on text widths compare with a tolerance.
    for (const auto &c : cases) {
        Rml::Element *e = Get(c.id);
        EXPECT_EQ(e->GetAbsoluteLeft(), c.x) << c.id;
        EXPECT_EQ(e->GetAbsoluteTop(), c.y) << c.id;
        EXPECT_EQ(e->GetOffsetWidth(), c.w) << c.id;
        EXPECT_EQ(e->GetOffsetHeight(), c.h) << c.id;
    }
    // The client width leaves out the border but keeps the padding: 444 - 2 x 2 = 440.
    EXPECT_EQ(Get("outer")->GetClientWidth(), 440);
    EXPECT_EQ(doc->GetOffsetWidth(), 800) << "the body fills the context";
}

TEST_F(DocumentTest, TextIsCentredAndBrokenAtSpaces)
{
    Rml::Element *block = Get("text"), *text = block->GetChild(0);
    ASSERT_EQ(text->GetTagName(), "#text");
    // The width of the word depends on the font, so it is only held between loose bounds and then
    // used to work out the expected position. A 40 px word, for example, would start (300 - 40) /
    // 2 = 130 px into the block.
    float w = text->GetOffsetWidth();
    EXPECT_GT(w, 20);
    EXPECT_LT(w, 80);
    EXPECT_FLOAT_EQ(text->GetAbsoluteLeft(), block->GetAbsoluteLeft() + (300 - w) / 2);
    // The block holds a single line, so its height serves as the line height for the checks on the
    // narrow block.
    float line = block->GetOffsetHeight();
    EXPECT_GT(line, 20);
    Rml::Element *narrow = Get("narrow");
    EXPECT_FLOAT_EQ(narrow->GetOffsetHeight(), 2 * line) << "\"Move left\" does not fit 60 px";
    EXPECT_EQ(narrow->GetAbsoluteTop(), block->GetAbsoluteTop() + line);
}

TEST_F(DocumentTest, PicturesAreLoadedOnceAndPlacedInALine)
{
    // Two elements name the same source but only one load may be recorded. The failing source is
    // likewise asked for once.
    EXPECT_EQ(std::count(render.loads.begin(), render.loads.end(), "pic"), 1);
    EXPECT_EQ(std::count(render.loads.begin(), render.loads.end(), "missing"), 1);
    // The pictures touch in the markup, so the second starts exactly one styled width, 12 px,
    // after the first.
    EXPECT_EQ(Get("i2")->GetAbsoluteLeft(), Get("i1")->GetAbsoluteLeft() + 12);
    EXPECT_EQ(Get("i1")->GetAbsoluteTop(), Get("i2")->GetAbsoluteTop());
    context->Render();
    auto draws = render.TakeDraws();
    auto pic = DrawsAt(draws, Get("i1"));
    ASSERT_EQ(pic.size(), 1u);
    EXPECT_EQ(render.textures[pic[0]->texture], "pic");
    const auto &g = render.geometries[pic[0]->geometry];
    ASSERT_EQ(g.vertices.size(), 4u);
    // Vertex positions are relative to the element, whose place is carried by the translation.
    // Vertex 2 is the corner opposite vertex 0, so it holds the styled size and the far end of the
    // texture.
    EXPECT_EQ(g.vertices[2].position, Rml::Vector2f(12, 6));
    EXPECT_EQ(g.vertices[2].tex_coord, Rml::Vector2f(1, 1));
    EXPECT_TRUE(DrawsAt(draws, Get("i3")).empty()) << "a picture that does not load draws nothing";
}

TEST_F(DocumentTest, BackgroundsBordersAndGradientsAsQuads)
{
    context->Render();
    auto draws = render.TakeDraws();
    auto a = DrawsAt(draws, Get("a"));
    ASSERT_EQ(a.size(), 1u);
    const auto &quad = render.geometries[a[0]->geometry];
    ASSERT_EQ(quad.vertices.size(), 4u);
    // The two triangles share the diagonal from corner 0 to corner 2. The corners run top left,
    // top right, bottom right, bottom left, an order the checks on vertices 1 to 3 below rely on.
    EXPECT_EQ(quad.indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(quad.vertices[0].colour, (Rml::ColourbPremultiplied{0, 255, 0, 255}));
    EXPECT_EQ(quad.vertices[2].position, Rml::Vector2f(100, 20));
    // Texture 0 stands for a draw without a texture.
    EXPECT_EQ(a[0]->texture, 0u);
    // The outer box: its background inside the border, then four red border quads.
    const auto &outer = render.geometries[DrawsAt(draws, Get("outer"))[0]->geometry];
    // Five quads of four vertices make 20. Vertices 0 to 3 are the background, which starts at (2,
    // 2) inside the 2 px border, so the border begins at vertex 4.
    ASSERT_EQ(outer.vertices.size(), 20u);
    EXPECT_EQ(outer.vertices[0].position, Rml::Vector2f(2, 2));
    EXPECT_EQ(outer.vertices[4].colour, (Rml::ColourbPremultiplied{255, 0, 0, 255}));
    // A gradient runs from its first colour, premultiplied, on the left to its second.
    const auto &fade = render.geometries[DrawsAt(draws, Get("fade"))[0]->geometry];
    ASSERT_EQ(fade.vertices.size(), 4u);
    // Alpha 0x80 is 128, and premultiplying scales full red by it: 255 x 128 / 255 = 128.
    EXPECT_EQ(fade.vertices[0].colour, (Rml::ColourbPremultiplied{128, 0, 0, 128}));
    EXPECT_EQ(fade.vertices[1].colour, (Rml::ColourbPremultiplied{0, 0, 255, 255}));
    EXPECT_EQ(fade.vertices[3].colour, fade.vertices[0].colour);
}

TEST_F(DocumentTest, TextIsDrawnFromOneAtlas)
{
    context->Render();
    auto draws = render.TakeDraws();
    Rml::Element *text = Get("text")->GetChild(0);
    auto glyphs = DrawsAt(draws, text);
    // The glyphs of a text are batched into one draw, four vertices to each glyph.
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(render.textures[glyphs[0]->texture], "generated 1024x1024");
    const auto &g = render.geometries[glyphs[0]->geometry];
    EXPECT_EQ(g.vertices.size(), 4u * 4) << "four glyphs in \"Keys\"";
    EXPECT_EQ(g.vertices[0].colour, (Rml::ColourbPremultiplied{255, 255, 255, 255}));
    // Every text shares the atlas; a second frame draws the same geometry again.
    context->Render();
    auto again = render.TakeDraws();
    EXPECT_EQ(again.size(), draws.size());
    // Equal handles show that the second frame reused the compiled geometry and did not build it
    // anew.
    for (size_t i = 0; i < draws.size(); i++) EXPECT_EQ(again[i].geometry, draws[i].geometry);
    std::set<std::string> generated;
    // Calling rfind with position 0 is a prefix test, which separates generated textures from
    // those loaded by name.
    for (const auto &t : render.textures)
        if (t.second.rfind("generated", 0) == 0) generated.insert(t.second);
    EXPECT_EQ(generated.size(), 1u);
}

// Text directly inside a flex box is an item of its own between the elements, as CSS wraps
// it in an anonymous one, and is drawn; a flex box shrunk to its content is as wide as it.
TEST_F(DocumentTest, TextInAFlexBoxIsLaidOutAndDrawn)
{
    // The text is the middle one of the row's three children, hence index 1.
    Rml::Element *row = Get("labels"), *text = row->GetChild(1);
    ASSERT_EQ(text->GetTagName(), "#text");
    float w = text->GetOffsetWidth(), h = text->GetOffsetHeight();
    EXPECT_GT(w, 30);
    EXPECT_LT(w, 100);
    EXPECT_GT(h, 15);
    EXPECT_EQ(text->GetAbsoluteLeft(), Get("before")->GetAbsoluteLeft() + 100);
    // The next element starts after the text's own width plus the 10 px left margin of its class.
    EXPECT_FLOAT_EQ(Get("after")->GetAbsoluteLeft(), text->GetAbsoluteLeft() + w + 10);
    EXPECT_FLOAT_EQ(text->GetAbsoluteTop(), row->GetAbsoluteTop() + (40 - h) / 2) << "centred as the row says";
    Rml::Element *inner = Get("inner");
    // The inner flex box has no width of its own, so it must take that of the same word measured
    // in the other row, and its neighbour must follow without a gap.
    EXPECT_FLOAT_EQ(inner->GetOffsetWidth(), w);
    EXPECT_FLOAT_EQ(Get("next")->GetAbsoluteLeft(), inner->GetAbsoluteLeft() + w);
    context->Render();
    auto draws = render.TakeDraws();
    auto glyphs = DrawsAt(draws, text);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(render.geometries[glyphs[0]->geometry].vertices.size(), 4u * 6) << "six glyphs in \"Action\"";
}

TEST_F(DocumentTest, HitTestsFindTheDeepestElementAndWalkUp)
{
    // The outer box covers 5 to 449 across and 5 to 77 down. (6, 6) is on its border and still
    // hits it, while (4, 4) is in its margin and falls through to the body. (372, 25) lies in the
    // 10 px margin left of the last box, which belongs to the row. (700, 590) is below the end of
    // the body and hits nothing.
    const struct {
        float x, y;
        const char *id; // "" for the document, null for nothing
    } cases[] = {
        {30, 30, "a"},   {200, 35, "g"}, {380, 25, "c"}, {372, 25, "row"}, {10, 10, "outer"},
        {6, 6, "outer"}, {4, 4, ""},     {30, 60, "p"},  {700, 20, ""},    {700, 590, nullptr},
    };
    for (const auto &c : cases) {
        Rml::Element *e = context->GetElementAtPoint(Rml::Vector2f(c.x, c.y));
        if (!c.id) {
            EXPECT_EQ(e, nullptr) << c.x << "," << c.y;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(e->GetId(), c.id) << c.x << "," << c.y;
    }
    std::vector<std::string> walk;
    // The walk ends at a null parent, one step above the context's root element, whose tag already
    // begins with a hash.
    for (Rml::Element *e = context->GetElementAtPoint(Rml::Vector2f(30, 30)); e; e = e->GetParentNode())
        walk.push_back(e->GetTagName() + "#" + e->GetId());
    EXPECT_EQ(walk, (std::vector<std::string>{"div#a", "div#row", "div#outer", "body#", "#root#"}));
    EXPECT_EQ(Get("a")->GetOwnerDocument(), doc);
    EXPECT_EQ(Get("a")->GetContext(), context);
}

TEST_F(DocumentTest, HoverFollowsThePointerAndRestylesTheChain)
{
    // The return value tells whether the pointer is free of the document: false over an element,
    // true when it is over nothing.
    EXPECT_FALSE(context->ProcessMouseMove(30, 30, 0));
    EXPECT_EQ(context->GetHoverElement(), Get("a"));
    EXPECT_TRUE(Get("a")->IsPseudoClassSet("hover"));
    // Hover is set on the element and its ancestors, but not on an element beside that chain.
    EXPECT_TRUE(Get("outer")->IsPseudoClassSet("hover"));
    EXPECT_FALSE(Get("p")->IsPseudoClassSet("hover"));
    // The hover rule changes a colour, so the styles have to be updated before Render for the new
    // quad to show it.
    context->Update();
    context->Render();
    auto draws = render.TakeDraws();
    EXPECT_EQ(render.geometries[DrawsAt(draws, Get("a"))[0]->geometry].vertices[0].colour,
              (Rml::ColourbPremultiplied{0, 0, 255, 255}));
    EXPECT_TRUE(context->ProcessMouseMove(700, 590, 0));
    EXPECT_EQ(context->GetHoverElement(), nullptr);
    EXPECT_FALSE(Get("a")->IsPseudoClassSet("hover"));
}

TEST_F(DocumentTest, NewMarkupReleasesTheOldGeometryAndShutdownReleasesEverything)
{
    context->Render();
    size_t before = render.live.size();
    ASSERT_GT(before, 0u);
    Rml::Element *outer = Get("outer");
    // The old children go away with this call, so only pointers to the outer element and those
    // above it stay usable.
    outer->SetInnerRML("<div id=\"n\" class=\"a\">&lt;b&gt;</div>");
    EXPECT_EQ(doc->GetElementById("a"), nullptr);
    context->Update();
    // The update drops the old geometry and the next Render builds it again, so nothing is live
    // between the two.
    EXPECT_TRUE(render.live.empty()) << "every geometry is made again after a layout";
    context->Render();
    // The escaped brackets must arrive as text and not create an element. The cast relies on the
    // child being a text node.
    EXPECT_EQ(static_cast<Rml::ElementText *>(Get("n")->GetChild(0))->GetText(), "<b>");
    EXPECT_EQ(Get("n")->GetAbsoluteLeft(), 27);
    Rml::Shutdown();
    EXPECT_TRUE(render.live.empty());
    EXPECT_TRUE(render.live_textures.empty());
    EXPECT_EQ(Rml::GetNumContexts(), 0);
    ASSERT_TRUE(Rml::Initialise()); // for TearDown
}

TEST(Library, RefusesWorkBeforeItStartsAndBadDocuments)
{
    // This test stands outside the fixture because it needs a library that has not been started
    // yet.
    RecordingRender render;
    Rml::SetRenderInterface(&render);
    EXPECT_EQ(Rml::CreateContext("early", Rml::Vector2i(10, 10)), nullptr);
    Rml::Shutdown(); // never started: nothing to do
    ASSERT_TRUE(Rml::Initialise());
    Rml::Context *context = Rml::CreateContext("c", Rml::Vector2i(10, 10));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Rml::CreateContext("c", Rml::Vector2i(10, 10)), nullptr) << "names are unique";
    // One document leaves a div open and the other has no body; either is enough for a null
    // result.
    EXPECT_EQ(context->LoadDocumentFromMemory("<rml><body><div></body></rml>"), nullptr);
    EXPECT_EQ(context->LoadDocumentFromMemory("<rml><head></head></rml>"), nullptr);
    const Rml::byte junk[] = {1, 2, 3};
    EXPECT_FALSE(Rml::LoadFontFace(Rml::Span<const Rml::byte>(junk, 3), "X", Rml::Style::FontStyle::Normal));
    Rml::ElementDocument *doc = context->LoadDocumentFromMemory("<rml><body id=\"b\">text</body></rml>");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetId(), "b");
    EXPECT_FALSE(doc->IsVisible());
    EXPECT_EQ(doc->GetSourceURL(), "[document from memory]");
    doc->Show();
    context->Update();
    context->Render(); // no face of the family: the text draws nothing, and nothing fails
    EXPECT_TRUE(render.draws.empty());
    Rml::Shutdown();
    Rml::SetRenderInterface(nullptr);
}

} // namespace
