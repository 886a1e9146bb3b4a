/*
 * Watches both players' new presses for fixed sequences, and sets a mode's request bit in
 * GameFlagsShadow when one is completed. Each player has a separate position in every sequence,
 * but the request bits are common to both. The mode texts are drawn from GameFlags, so one appears
 * only after the shadow has been copied there.
 */
#include "game/attract/title.h"
#include "game/cabinet/eeprom_data.h"
#include "game/flow/game_flow.h"
#include "game/main/vblank.h"
#include "game/present/text.h"

#include <cstring>

// The number of presses matched so far, for each player and command.
int32_t SecretCommandPositions[2][SECRET_COMMANDS];

namespace {

constexpr uint16_t U = INPUT_UP, D = INPUT_DOWN, L = INPUT_LEFT, R = INPUT_RIGHT;
constexpr uint16_t A = INPUT_SHOT1, B = INPUT_SHOT2, C = INPUT_SHOT3, END = 0xFFFF;
// The directions and the three buttons, nothing else of a press.
constexpr uint16_t COMMAND_INPUTS = 0xF0FA;

struct SecretCommand {
    const uint16_t *sequence;
    uint32_t request;
    const char *text;
    int y;
};

constexpr uint16_t k_20g[] = {U, R, B, L, A, D, C, R, U, B, L, END};
constexpr uint16_t k_big[] = {R, U, A, D, B, L, C, U, END};
constexpr uint16_t k_uki[] = {U, C, L, B, R, A, D, C, U, A, R, B, L, C, D, A, U, END};
constexpr uint16_t k_rev[] = {L, B, R, A, U, C, L, END};
constexpr uint16_t k_mono[] = {D, A, L, C, D, B, R, END};
constexpr uint16_t k_tls[] = {B, U, C, R, A, L, B, D, C, END};

enum { CMD_20G, CMD_BIG, CMD_UKI, CMD_REV, CMD_MONO, CMD_TLS };
constexpr SecretCommand SecretCommandTable[SECRET_COMMANDS] = {
    {k_20g, 0x10000, "20G  MODE", 196},  {k_big, 0x40000, "BIG  MODE", 204},   {k_uki, 0x80000, "UKI  MODE", 212},
    {k_rev, 0x100000, "REV  MODE", 220}, {k_mono, 0x200000, "MONO MODE", 228}, {k_tls, 0x800000, "TLS  MODE", 188},
};
// The mode texts are drawn in this order.
constexpr int k_text_order[SECRET_COMMANDS] = {CMD_TLS, CMD_20G, CMD_BIG, CMD_UKI, CMD_REV, CMD_MONO};

void follow_command(int32_t &position, const SecretCommand &command, uint16_t pressed)
{
    // The whole mask must match, so two inputs pressed in one frame fail. A wrong press goes back
    // to 0 and is not tried as a new start: for L, B, R, pressing L twice leaves 0.
    if (pressed) position = command.sequence[position] == pressed ? position + 1 : 0;
    // A finished command repeats its request each frame until the next press. No masked press
    // equals END, so that press resets the position instead of reading on.
    if (command.sequence[position] == END) GameFlagsShadow |= command.request;
}

} // namespace

void clear_secret_commands(void)
{
    memset(SecretCommandPositions, 0, sizeof SecretCommandPositions);
}

void enter_secret_commands(void)
{
    for (int p = 0; p < 2; p++) {
        uint16_t pressed = NewlyPressed[p] & COMMAND_INPUTS;
        for (int c = 0; c < SECRET_COMMANDS; c++) {
            if (c == CMD_UKI && RegionCode == 2) continue;
            follow_command(SecretCommandPositions[p][c], SecretCommandTable[c], pressed);
        }
    }
}

void draw_mode_texts(void)
{
    for (int c : k_text_order)
        if (GameFlags & SecretCommandTable[c].request)
            draw_text(240, SecretCommandTable[c].y, SecretCommandTable[c].text, 2);
}
