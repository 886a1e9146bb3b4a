#pragma once
// The how-to-play course's ten pages of explanation: English lines drawn one by
// one, or in region 0 one Japanese text for the kanji printer.

constexpr int HOWTO_PAGES = 10;
constexpr int HOWTO_LINES = 6;

struct HowToPlayPage {
    const char *english[HOWTO_LINES]; // null: a line slot that shows nothing
    const char *japanese;             // Shift-JIS
};
extern const HowToPlayPage HowToPlayPages[HOWTO_PAGES];

// One frame's text of a page; a page index outside the course shows nothing.
void print_howto_text(int page);
