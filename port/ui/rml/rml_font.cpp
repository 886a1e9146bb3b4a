// Text through FreeType: faces held in memory, one instance per face and pixel size, glyphs
// rasterised once into the instance's atlas (white, coverage in every channel).
#include "rml_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>

namespace Rml::Detail {

// Turns font files held in memory into text widths, quads and one atlas texture per font instance.
// AddFontFace stores a face's bytes, FindFont picks a stored face and opens it at a pixel size,
// and MeasureText and BuildTextGeometry both run walk_text over the result, so measured and drawn
// widths agree. A glyph is rasterised when first met, even by measuring, and marks the atlas
// changed until FontTexture uploads it. Instances keep their address until ReleaseFonts is called
// with forget_faces, after which pointers to them are invalid.
constexpr int ATLAS_SIZE = 1024;

struct FaceRecord {
    String family; // lower case
    int weight;
    Style::FontStyle style;
    // FreeType reads from these bytes for as long as a face opened on them lives, so they must not
    // change or go before FT_Done_Face.
    Vector<byte> data;
};

struct Glyph {
    float advance = 0;
    int left = 0, top = 0, width = 0, height = 0; // bitmap placement from the pen
    int atlas_x = -1, atlas_y = -1;               // -1: nothing to draw
};

struct FontInstance {
    const FaceRecord *record = nullptr;
    FT_Face face = nullptr;
    int size = 0;
    float ascent = 0, descent = 0, line_height = 0, x_height = 0;
    std::map<uint32_t, Glyph> glyphs;
    Vector<byte> atlas;
    // Top left of the next free spot, and the tallest glyph on the current shelf; starting at 1
    // leaves a clear edge around the atlas.
    int shelf_x = 1, shelf_y = 1, shelf_height = 0;
    bool atlas_full = false, atlas_changed = false;
    TextureHandle texture = 0;
};

static FT_Library g_library;
static Vector<UniquePtr<FaceRecord>> g_faces;
static Vector<UniquePtr<FontInstance>> g_fonts;

static String lower(String s)
{
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// Can be called repeatedly: a null g_library means not started, which is also the state
// ReleaseFonts leaves when it forgets the faces.
static bool start_library(void)
{
    if (g_library) return true;
    if (FT_Init_FreeType(&g_library) == 0) return true;
    g_library = nullptr;
    Log::Message(Log::LT_ERROR, "FreeType could not start");
    return false;
}

// Opens the face once to prove FreeType can read it and to learn whether it is bold, then closes
// it; FindFont opens its own for each size. The bytes are copied, so the caller may free its data
// afterwards.
bool AddFontFace(Span<const byte> data, const String &family, Style::FontStyle style, Style::FontWeight weight)
{
    if (!start_library()) return false;
    FT_Face face;
    if (data.empty() || FT_New_Memory_Face(g_library, data.data(), FT_Long(data.size()), 0, &face) != 0) {
        Log::Message(Log::LT_ERROR, "Failed to load font face '%s' from memory", family.c_str());
        return false;
    }
    bool bold = face->style_flags & FT_STYLE_FLAG_BOLD;
    FT_Done_Face(face);
    auto record = std::make_unique<FaceRecord>();
    record->family = lower(family);
    record->weight = weight == Style::FontWeight::Auto ? (bold ? 700 : 400) : int(weight);
    record->style = style;
    record->data.assign(data.begin(), data.end());
    g_faces.push_back(std::move(record));
    return true;
}

// The first family named in a font-family list, without quotes.
static String first_family(const String &list)
{
    String name = list.substr(0, list.find(','));
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == '\''; }), name.end());
    size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
    // A list of "Noto Sans", serif gives noto sans, matching the lower case AddFontFace stores; a
    // blank name gives an empty string.
    return a == String::npos ? String() : lower(name.substr(a, b - a + 1));
}

static const FaceRecord *pick_face(const String &family, int weight)
{
    const FaceRecord *best = nullptr;
    for (const auto &f : g_faces) {
        if (f->family != family) continue;
        auto score = [weight](const FaceRecord *r) {
            // The lowest score wins. For a wanted 600, an upright 700 scores 100, an upright 400
            // scores 200 and an italic 600 scores 1000, so upright faces come first. On a tie the
            // face added earlier stays.
            return abs(r->weight - weight) + (r->style != Style::FontStyle::Normal) * 1000;
        };
        if (!best || score(f.get()) < score(best)) best = f.get();
    }
    return best;
}

static void load_metrics(FontInstance &font)
{
    const FT_Size_Metrics &m = font.face->size->metrics;
    // FreeType gives these in 64ths of a pixel, so 832 is 13 px. The descender is negative below
    // the baseline and is turned into a positive depth.
    font.ascent = float(m.ascender) / 64;
    font.descent = float(-m.descender) / 64;
    font.line_height = float(m.height) / 64;
    font.x_height = font.ascent / 2;
    if (FT_Load_Char(font.face, 'x', FT_LOAD_DEFAULT) == 0)
        font.x_height = float(font.face->glyph->metrics.horiBearingY) / 64;
}

// Returns the instance already made for this face and size, or makes one. Two weights that pick
// the same face share an instance and its atlas. Null means no such family or a failed load;
// failures are not remembered, so the next call tries again.
FontInstance *FindFont(const String &family_list, int weight, int size_px)
{
    const FaceRecord *record = pick_face(first_family(family_list), weight);
    size_px = std::clamp(size_px, 1, 512);
    if (!record || !g_library) return nullptr;
    for (const auto &f : g_fonts)
        if (f->record == record && f->size == size_px) return f.get();
    auto font = std::make_unique<FontInstance>();
    font->record = record;
    font->size = size_px;
    if (FT_New_Memory_Face(g_library, record->data.data(), FT_Long(record->data.size()), 0, &font->face) != 0 ||
        FT_Set_Pixel_Sizes(font->face, 0, FT_UInt(size_px)) != 0) {
        // The face is open here if only the sizing failed, and must be closed before the instance
        // that holds it goes.
        if (font->face) FT_Done_Face(font->face);
        Log::Message(Log::LT_ERROR, "Failed to size font '%s' at %d px", record->family.c_str(), size_px);
        return nullptr;
    }
    load_metrics(*font);
    g_fonts.push_back(std::move(font));
    return g_fonts.back().get();
}

float FontAscent(const FontInstance *font)
{
    return font->ascent;
}
float FontDescent(const FontInstance *font)
{
    return font->descent;
}
float FontLineHeight(const FontInstance *font)
{
    return font->line_height;
}
float FontXHeight(const FontInstance *font)
{
    return font->x_height;
}

// Shelf packing with a pixel of space around each glyph; a full atlas draws no new glyphs.
static bool place_in_atlas(FontInstance &font, Glyph &g, const FT_Bitmap &bitmap)
{
    // Four bytes a texel make 4 MiB, so the atlas is allocated only when a first visible glyph
    // needs it.
    if (font.atlas.empty()) font.atlas.assign(size_t(ATLAS_SIZE) * ATLAS_SIZE * 4, 0);
    int w = int(bitmap.width), h = int(bitmap.rows);
    // With shelf_x at 1020, a glyph 10 wide would need 1031 texels, so it starts a new shelf below
    // the tallest glyph of this one.
    if (font.shelf_x + w + 1 > ATLAS_SIZE) {
        font.shelf_x = 1;
        font.shelf_y += font.shelf_height + 1;
        font.shelf_height = 0;
    }
    if (w + 2 > ATLAS_SIZE || font.shelf_y + h + 1 > ATLAS_SIZE) {
        if (!font.atlas_full) Log::Message(Log::LT_WARNING, "Glyph atlas of %d px text is full", font.size);
        // Only keeps the warning from repeating; a later glyph is still tried and may fit.
        font.atlas_full = true;
        return false;
    }
    g.atlas_x = font.shelf_x;
    g.atlas_y = font.shelf_y;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Rows are pitch bytes apart, which can be more than the glyph's width.
            byte v = bitmap.buffer[y * bitmap.pitch + x];
            byte *p = &font.atlas[(size_t(g.atlas_y + y) * ATLAS_SIZE + g.atlas_x + x) * 4];
            p[0] = p[1] = p[2] = p[3] = v;
        }
    font.shelf_x += w + 1;
    font.shelf_height = std::max(font.shelf_height, h);
    font.atlas_changed = true;
    return true;
}

// Rasterises on first use and caches the result, including a failed load, which stays as a glyph
// with no advance and no image. The reference survives later insertions because map nodes do not
// move.
static const Glyph &glyph(FontInstance &font, uint32_t code)
{
    auto found = font.glyphs.find(code);
    if (found != font.glyphs.end()) return found->second;
    Glyph g;
    if (FT_Load_Char(font.face, code, FT_LOAD_RENDER) == 0) {
        FT_GlyphSlot slot = font.face->glyph;
        g.advance = float(slot->advance.x) / 64;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = int(slot->bitmap.width);
        g.height = int(slot->bitmap.rows);
        // A space has an advance but an empty bitmap, so it keeps atlas_x at -1 and
        // BuildTextGeometry skips it.
        if (g.width > 0 && g.height > 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY &&
            !place_in_atlas(font, g, slot->bitmap))
            g.atlas_x = g.atlas_y = -1;
    }
    return font.glyphs[code] = g;
}

// Decodes one UTF-8 character at i, which must be inside the string, and moves i past it. E2 82 AC
// starts as 2, becomes 0x82 and ends as 0x20AC.
static uint32_t next_code(const String &s, size_t &i)
{
    unsigned char c = (unsigned char)s[i++];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return 0xFFFD;
    uint32_t code = extra ? c & (0x3F >> extra) : c;
    for (int k = 0; k < extra; k++) {
        // The byte that breaks the sequence is not consumed, so it is read next as the start of a
        // character.
        if (i >= s.size() || ((unsigned char)s[i] & 0xC0) != 0x80) return 0xFFFD;
        code = code << 6 | ((unsigned char)s[i++] & 0x3F);
    }
    return code;
}

static float kerning(FontInstance &font, uint32_t previous, uint32_t code)
{
    // A previous of 0 marks the start of the text, where there is no pair to kern.
    if (!previous || !FT_HAS_KERNING(font.face)) return 0;
    FT_Vector k;
    FT_UInt a = FT_Get_Char_Index(font.face, previous), b = FT_Get_Char_Index(font.face, code);
    if (FT_Get_Kerning(font.face, a, b, FT_KERNING_DEFAULT, &k) != 0) return 0;
    return float(k.x) / 64;
}

// Calls fn(glyph, pen x) for every character of the text, in order.
template <typename Fn>
static float walk_text(FontInstance *font, const String &utf8, Fn fn)
{
    float pen = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t code = next_code(utf8, i);
        if (code == 0xA0) code = ' ';
        pen += kerning(*font, previous, code);
        const Glyph &g = glyph(*font, code);
        fn(g, pen);
        pen += g.advance;
        previous = code;
    }
    return pen;
}

float MeasureText(FontInstance *font, const String &utf8)
{
    return font ? walk_text(font, utf8, [](const Glyph &, float) {}) : 0;
}

void BuildTextGeometry(FontInstance *font, const String &utf8, Vector2f origin, ColourbPremultiplied colour,
                       Vector<Vertex> &vertices, Vector<int> &indices)
{
    if (!font) return;
    float scale = 1.0f / ATLAS_SIZE;
    walk_text(font, utf8, [&](const Glyph &g, float pen) {
        if (g.atlas_x < 0) return;
        // The pen keeps its fractions and only the drawn position is rounded, so texels meet whole
        // pixels without the error adding up: origin 10, pen 7.4 and left 1 give 18.
        float x = std::round(origin.x + pen) + float(g.left), y = std::round(origin.y) - float(g.top);
        float u0 = float(g.atlas_x) * scale, v0 = float(g.atlas_y) * scale;
        float u1 = float(g.atlas_x + g.width) * scale, v1 = float(g.atlas_y + g.height) * scale;
        // Indices count from the vertices already there, so several texts can share one pair of
        // vectors.
        int base = int(vertices.size());
        vertices.push_back({{x, y}, colour, {u0, v0}});
        vertices.push_back({{x + float(g.width), y}, colour, {u1, v0}});
        vertices.push_back({{x + float(g.width), y + float(g.height)}, colour, {u1, v1}});
        vertices.push_back({{x, y + float(g.height)}, colour, {u0, v1}});
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
    });
}

TextureHandle FontTexture(FontInstance *font)
{
    RenderInterface *ri = ActiveRenderInterface();
    if (!font || !ri || font->atlas.empty()) return 0;
    if (font->texture && !font->atlas_changed) return font->texture;
    // The old handle dies here, so callers must ask again rather than keep one while glyphs are
    // still being added.
    if (font->texture) ri->ReleaseTexture(font->texture);
    font->texture =
        ri->GenerateTexture(Span<const byte>(font->atlas.data(), font->atlas.size()), Vector2i(ATLAS_SIZE, ATLAS_SIZE));
    font->atlas_changed = false;
    return font->texture;
}

void ReleaseFonts(bool forget_faces)
{
    RenderInterface *ri = ActiveRenderInterface();
    for (const auto &f : g_fonts) {
        if (f->texture && ri) ri->ReleaseTexture(f->texture);
        f->texture = 0;
        f->atlas_changed = !f->atlas.empty();
    }
    if (!forget_faces) return;
    // Faces must close before their bytes in g_faces are freed and before FT_Done_FreeType, which
    // destroys the faces still open.
    for (const auto &f : g_fonts) FT_Done_Face(f->face);
    g_fonts.clear();
    g_faces.clear();
    if (g_library) FT_Done_FreeType(g_library);
    g_library = nullptr;
}

} // namespace Rml::Detail
