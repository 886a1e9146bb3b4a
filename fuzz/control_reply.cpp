// The control server's state reply over any player record and shape table (both can come
// from a state file): always one closed line that fits its buffer.
#include "port/tools/control_reply.h"
#include "fuzz/fuzz_support.h"
#include "game/play/player.h"

#include <cstring>

// Nothing outlives a run: each input is a raw PlayerRecord, then a raw PieceShapes, then one
// attract byte, all copied into locals.
void FuzzSetUp(void) {}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    PlayerRecord p{};
    p.state = 4;
    p.sub_state = 20;
    p.flags = PF_IN_GAME;
    p.active_piece = KIND_T;
    p.next_piece = KIND_I;
    p.x = 4;
    p.y = 18u << 16;
    // The extra last byte stays zero, so the seed also supplies an attract value of 0.
    FuzzBytes seed(sizeof p + sizeof PieceShapeTable + 1);
    memcpy(seed.data(), &p, sizeof p);
    memcpy(seed.data() + sizeof p, &PieceShapeTable, sizeof PieceShapeTable);
    seeds.push_back(seed);
}

static int count(const char *text, char c)
{
    int n = 0;
    for (; *text; text++) n += *text == c;
    return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PlayerRecord player{};
    PieceShapes shapes{};
    uint8_t attract = 0;
    size_t n = size < sizeof player ? size : sizeof player;
    memcpy(&player, data, n);
    // Short input leaves the rest zeroed: with 10 bytes, n is 10, m is 0 and attract keeps its 0.
    size_t m = size - n < sizeof shapes ? size - n : sizeof shapes;
    memcpy(&shapes, data + n, m);
    if (size > n + m) attract = data[n + m];
    char out[CONTROL_REPLY_SIZE];
    int length = PortControlStateReply(out, 0, &player, attract, &shapes);
    FUZZ_CHECK(length > 0 && length < static_cast<int>(CONTROL_REPLY_SIZE));
    // Equal lengths rule out a NUL inside the reply; the line must end in a brace and newline.
    FUZZ_CHECK(strlen(out) == static_cast<size_t>(length) && out[length - 1] == '\n' && out[length - 2] == '}');
    // Compares totals only, not nesting order.
    FUZZ_CHECK(count(out, '{') == count(out, '}') && count(out, '[') == count(out, ']'));
    return 0;
}
