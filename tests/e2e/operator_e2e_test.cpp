// The operator's test menu seen from outside: the real program on the synthetic set under a
// private X server, the test switch and the buttons pressed by a replay.
#include "tests/support/screen_text.h"
#include "tests/support/skv_e2e.h"
#include "tests/support/wav_read.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <regex>

namespace {

constexpr double BLANKS_PER_SECOND = 59.8260978565;

// Controls held together for some frames; a replay's presses follow one another.
struct Press {
    int frame;
    std::string controls;
    int frames = 2;
};
using Presses = std::vector<Press>;

// The same controls tapped a number of times, four frames apart, from the frame on.
static Presses taps(int frame, const char *controls, int count)
{
    Presses presses;
    for (int i = 0; i < count; i++) presses.push_back({frame + 4 * i, controls});
    return presses;
}

static Presses operator+(Presses a, const Presses &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class OperatorE2E : public SkvE2E {
  protected:
    // Runs skv to the frame with the presses replayed.
    ProgramResult skv(const Presses &presses, int exit_frame, std::vector<std::string> environment)
    {
        std::ofstream replay(at("replay.txt"));
        for (const Press &p : presses) replay << p.frame << ' ' << p.controls << '\n' << p.frame + p.frames << '\n';
        replay.close();
        environment.push_back("SKV_INPUT=" + at("replay.txt"));
        environment.push_back("SKV_EXIT=" + std::to_string(exit_frame));
        return SkvE2E::skv(environment);
    }
};

struct Line {
    int x, y;
    const char *text;
};

static Shot shot(const std::string &path)
{
    return {ReadPng(path)};
}

// The screen shows exactly these lines of text and nothing else.
static void expect_screen(const Shot &s, const std::vector<Line> &lines)
{
    ASSERT_TRUE(s.picture.ok);
    ASSERT_EQ(s.picture.width, 512u) << "test mode's 512-pixel screen";
    ASSERT_EQ(s.picture.height, 240u);
    TextMask mask(512, 240);
    for (const Line &l : lines) mask.add(l.x, l.y, l.text);
    int bodies = 0;
    EXPECT_EQ(mask.mismatches(s, &bodies), 0) << "pixels that differ from the screen's text";
    EXPECT_GT(bodies, 400);
}

// The mean colour of a line's glyph bodies.
static std::array<int, 3> body_colour(const Shot &s, const Line &l)
{
    TextMask mask(512, 240);
    mask.add(l.x, l.y, l.text);
    std::array<long, 3> sum{};
    long n = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 512; x++)
            if (mask.body[size_t(y) * 512 + x]) {
                for (int c = 0; c < 3; c++) sum[c] += s.at(x, y)[c];
                n++;
            }
    if (n == 0) return {};
    return {int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

// The share of a line's glyph bodies that are lit.
static double lit_share(const Shot &s, const Line &l)
{
    TextMask mask(int(s.picture.width), int(s.picture.height));
    mask.add(l.x, l.y, l.text);
    int bodies = 0, lit = 0;
    for (int y = 0; y < mask.height; y++)
        for (int x = 0; x < mask.width; x++)
            if (mask.body[size_t(y) * mask.width + x]) {
                bodies++;
                lit += s.lit(x, y);
            }
    return bodies ? double(lit) / bodies : 0;
}

static const Line k_menu_lines[] = {
    {184, 48, "1.  INPUT"},          {184, 64, "2.  OUTPUT"},           {184, 80, "3.  SOUND"},
    {184, 96, "4.  COLOR"},          {184, 112, "5.  DOT CROSS HATCH"}, {184, 128, "6.  GAME DATA"},
    {184, 144, "7.  CONFIGURATION"}, {184, 160, "8.  MEMORY CHECK"},    {184, 176, "9.  EXIT"},
};

// The test menu with its cursor on the line.
static void expect_menu(const Shot &s, int cursor)
{
    std::vector<Line> lines(std::begin(k_menu_lines), std::end(k_menu_lines));
    lines.push_back({184, 24, "T E S T  M E N U"});
    lines.push_back({168, 216, "SELECT = 1P UP or DOWN"});
    lines.push_back({168, 224, "START  = 1P SHOT1"});
    lines.push_back({160, 48 + 16 * cursor, ">"});
    expect_screen(s, lines);
    int other = cursor == 0 ? 1 : 0;
    EXPECT_NE(body_colour(s, k_menu_lines[cursor]), body_colour(s, k_menu_lines[other])) << "the selected line";
}

static std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST_F(OperatorE2E, TheTestKeyOpensTheMenuAndItsExitReturnsToTheBootPages)
{
    // Up from the first line selects the exit.
    ProgramResult r = skv({{100, "test"}, {160, "up"}, {170, "a"}}, 600, {"SKV_SHOT=90,150,165,240,600"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Shot page = shot(at("shot_90.png")), menu = shot(at("shot_150.png"));
    expect_menu(menu, 0);
    expect_menu(shot(at("shot_165.png")), 8);
    EXPECT_EQ(body_colour(menu, k_menu_lines[6]), body_colour(menu, k_menu_lines[1]))
        << "the settings are the defaults";
    // The boot sequence starts over: the same first page as at power-on, then the game.
    ASSERT_TRUE(page.picture.ok);
    EXPECT_EQ(page.picture.width, 512u);
    EXPECT_NE(page.picture.rgb, std::vector<uint8_t>(page.picture.rgb.size(), 0)) << "the page shows text";
    EXPECT_EQ(shot(at("shot_240.png")).picture.rgb, page.picture.rgb);
    EXPECT_EQ(shot(at("shot_600.png")).picture.width, 320u) << "past the pages";
}

TEST_F(OperatorE2E, AConfigurationChangeIsSavedAndSurvivesARestart)
{
    // The configuration line, the system page, coinage up one, its exit line (up from the
    // first), then SAVE & EXIT (up from the first) and the saving page.
    Presses to_system = Presses{{100, "test"}} + taps(130, "down", 6) + Presses{{170, "a"}, {180, "a"}};
    Presses change = to_system + Presses{{190, "right"}, {200, "up"}, {210, "a"}, {220, "up"}, {230, "a"}};
    ProgramResult first = skv(change, 330, {"SKV_SHOT=260,320"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    expect_screen(shot(at("shot_260.png")),
                  {{104, 112, "NOW  SAVING  NEW  CONFIGURATION"}, {304, 128, "IN  EEPROM..."}});
    Shot menu = shot(at("shot_320.png"));
    expect_menu(menu, 6);
    std::vector<uint8_t> e = read_bytes(at("eeprom.bin"));
    ASSERT_EQ(e.size(), 2048u);
    const std::vector<uint8_t> saved = {0xE1, 0, 0xE1, 0, 0, 0, 0, 0}; // coinage 1 over the defaults' 224
    EXPECT_EQ(std::vector<uint8_t>(e.begin() + 8, e.begin() + 16), saved);

    // Another run reads the saved settings: the configuration line is highlighted and the
    // system page shows the coinage.
    ProgramResult second = skv(to_system, 200, {"SKV_SHOT=125,190"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    Shot again = shot(at("shot_125.png"));
    expect_menu(again, 0);
    EXPECT_NE(body_colour(again, k_menu_lines[6]), body_colour(again, k_menu_lines[1]));
    EXPECT_NE(body_colour(again, k_menu_lines[6]), body_colour(again, k_menu_lines[0])) << "not the cursor's colour";
    expect_screen(shot(at("shot_190.png")), {{64, 24, "7-1 . S Y S T E M   C O N F I G U R A T I O N"},
                                             {88, 48, "1. COIN"},
                                             {88, 64, "2. CHUTE TYPE"},
                                             {88, 80, "3. DEMO SOUND"},
                                             {88, 96, "4. SOUND MODE"},
                                             {88, 112, "5. EXIT"},
                                             {208, 48, "1 COIN  2 CREDITS"},
                                             {208, 64, "2 CHUTES SINGLE "},
                                             {208, 80, "ON"},
                                             {208, 96, "STEREO (SURROUND)"},
                                             {120, 208, "SELECT OPTION  = 1P UP or DOWN"},
                                             {120, 216, "MODIFY SETTING = 1P LEFT or RIGHT"},
                                             {240, 224, "= 1P SHOT1 or SHOT2"},
                                             {72, 48, ">"}});
    e = read_bytes(at("eeprom.bin"));
    EXPECT_EQ(std::vector<uint8_t>(e.begin() + 8, e.begin() + 16), saved);
}

// The play clock under the field, which runs while the game does.
static std::vector<uint8_t> clock_pixels(const Shot &s)
{
    std::vector<uint8_t> clock;
    for (int y = 208; y < 224; y++)
        for (int x = 110; x < 210; x++) clock.insert(clock.end(), s.at(x, y), s.at(x, y) + 3);
    return clock;
}

// The debug menu's one line over its dark blue tile, at its place on the 320-pixel screen.
static int debug_menu_mismatches(const Shot &s)
{
    TextMask mask(320, 240);
    mask.add(120, 128, "FIELD EDIT");
    int wrong = 0;
    for (int y = 126; y < 138; y++)
        for (int x = 114; x < 206; x++) {
            const uint8_t *p = s.at(x, y);
            bool tile = p[0] < 16 && p[1] < 16 && p[2] > 100 && p[2] < 140;
            size_t i = size_t(y) * 320 + x;
            if (mask.body[i] ? tile : !mask.any[i] && !tile) wrong++;
        }
    return wrong;
}

TEST_F(OperatorE2E, TheOperatorCodeAllowsTheDebugMenuInAGame)
{
    // The cross hatch (down four times), the 34 presses of the code, out of the screen and
    // out of test mode (up five times from the cross hatch line), then through the pages to
    // a game started with a coin; there a coin while START is held shows the debug menu and
    // freezes the game, and another hides it.
    static const char k_code[] = "abccbaaabbcacbacca"
                                 "babcbbacaacbccba";
    Presses presses = Presses{{100, "test"}} + taps(130, "down", 4) + Presses{{150, "a"}};
    for (int i = 0; i < 34; i++) presses.push_back({160 + 4 * i, std::string(1, k_code[i])});
    presses =
        presses + Presses{{310, "start a"}} + taps(320, "up", 5) +
        Presses{{340, "a"},         {800, "coin"},      {830, "start"},       {1200, "start", 4}, {1204, "start coin"},
                {1206, "start", 4}, {1300, "start", 4}, {1304, "start coin"}, {1306, "start", 4}};
    ProgramResult r = skv(presses, 1360, {"SKV_SHOT=290,300,1180,1186,1240,1260,1340,1350"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Line pub = {20, 189, "PUB ON"};
    EXPECT_LT(lit_share(shot(at("shot_290.png")), pub), 0.5) << "not before the last press";
    EXPECT_GT(lit_share(shot(at("shot_300.png")), pub), 0.95);

    Shot before = shot(at("shot_1180.png")), shown = shot(at("shot_1240.png")), later = shot(at("shot_1260.png"));
    ASSERT_EQ(shown.picture.width, 320u);
    EXPECT_GT(debug_menu_mismatches(before), 500) << "no menu before the coin";
    EXPECT_NE(clock_pixels(before), clock_pixels(shot(at("shot_1186.png")))) << "the game runs";
    EXPECT_EQ(debug_menu_mismatches(shown), 0);
    EXPECT_EQ(debug_menu_mismatches(later), 0);
    EXPECT_EQ(clock_pixels(shown), clock_pixels(later)) << "the game is frozen under the menu";
    Shot hidden = shot(at("shot_1340.png"));
    EXPECT_GT(debug_menu_mismatches(hidden), 500) << "the second coin hides the menu";
    EXPECT_NE(clock_pixels(hidden), clock_pixels(shot(at("shot_1350.png")))) << "and the game goes on";
}

// The music board's command bytes in the order the board took them.
static std::string music_bytes(const std::string &err)
{
    std::string bytes;
    std::regex line(R"(\[music\] \d+: ([0-9A-F]{2})\n)");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) bytes += (*it)[1].str() + " ";
    return bytes;
}

TEST_F(OperatorE2E, TheSoundTestPlaysTheChosenTunesAndStopsThem)
{
    // Into test mode, the third line, a request of code 0, a stop, code 1 requested and the
    // screen left with the tune playing.
    ProgramResult r = skv(Presses{{100, "test"}} + taps(130, "down", 2) +
                              Presses{{150, "a"}, {300, "a"}, {420, "b"}, {480, "up"}, {486, "a"}, {600, "start a"}},
                          700, {"SKV_WAV=" + at("test.wav"), "SKV_MUSIC_LOG=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The boot's sound mode (stereo) first; the test switch stops the music, the two codes and
    // the stops follow, high byte first; the SHOT1 of the way out requests its code once more
    // just before the stop.
    EXPECT_EQ(music_bytes(r.err), "30 01 00 00 04 08 00 00 04 09 04 09 00 00 ") << r.err;
    Wav wav = ReadWav(at("test.wav"));
    auto peak = [&](int from, int to) { return wav.Peak(from / BLANKS_PER_SECOND, to / BLANKS_PER_SECOND); };
    EXPECT_EQ(peak(60, 300), 0) << "nothing before the request";
    EXPECT_GT(peak(305, 420), 2000) << "code 0's tune";
    EXPECT_EQ(peak(440, 486), 0) << "stopped by SHOT2";
    EXPECT_GT(peak(490, 600), 2000) << "code 1's tune";
    EXPECT_EQ(peak(620, 700), 0) << "stopped by leaving the screen";
}

} // namespace
