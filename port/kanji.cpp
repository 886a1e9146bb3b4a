#include "port/kanji.h"

static const uint8_t *g_font;

void PortKanjiSetFont(const uint8_t *bios)
{
    g_font = bios;
}

const uint8_t *PortKanjiFont(void)
{
    return g_font;
}
