/*
 * Checks the JSON lines that answer a control client, built from a hand-filled PlayerRecord with
 * no running game. The helper playing() gives a record in mid-play, a test changes a field or two,
 * reply() turns it into a line and member() cuts one value out for comparison. The shape table is
 * passed in too, so that a test can hand over a damaged one.
 */
#include "game/play/play_move.h"
#include "game/play/player.h"
#include "port/tools/control_reply.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

static std::string reply(const PlayerRecord &p, uint8_t attract = 0, uint64_t tick = 0,
                         const PieceShapes *shapes = &PieceShapeTable)
{
    char out[CONTROL_REPLY_SIZE];
    int n = PortControlStateReply(out, tick, &p, attract, shapes);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<int>(CONTROL_REPLY_SIZE));
    return std::string(out, static_cast<size_t>(n));
}

// The text of one member of a reply.
static std::string member(const std::string &line, const std::string &name)
{
    std::smatch m;
    // The alternatives are tried in order: an array of arrays up to "]]", an object up to its
    // first "]}", a flat array, a string, then a bare number or null. The object form relies on
    // cells being the last member of active.
    std::regex pattern("\"" + name + "\":(\\[\\[.*?\\]\\]|\\{.*?\\]\\}|\\[.*?\\]|\"[^\"]*\"|[^,}]*)");
    return std::regex_search(line, m, pattern) ? m[1].str() : "<missing>";
}

static PlayerRecord playing(uint8_t sub_state)
{
    PlayerRecord p{};
    p.state = 4;
    p.sub_state = sub_state;
    p.flags = PF_IN_GAME;
    p.pieces_dealt = 3;
    p.active_piece = KIND_T;
    p.next_piece = KIND_S;
    p.x = 4;
    // The row is in the upper 16 bits of y and a fraction in the lower ones; here row 18 exactly.
    p.y = 18u << 16;
    return p;
}

TEST(ControlReply, TheTitleScreenReply)
{
    PlayerRecord p{};
    p.flags = PF_LEAVE;
    // None of these leftovers may show in the reply: grade 4, for one, would read "5".
    p.level = 5;
    p.score = 900;
    p.grade = 4;
    p.play_time = 77;
    p.field.cell[1][1] = 3;
    EXPECT_EQ(reply(p, 1), "{\"version\":1,\"ok\":true,\"tick\":0,\"clock_frames\":0,\"mode\":null,\"phase\":\"menu\","
                           "\"board_rows\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"active\":null,\"next\":null,"
                           "\"level\":0,\"score\":0,\"grade\":\"9\"}\n");
}

struct PhaseCase {
    uint8_t attract, state, sub_state;
    uint32_t flags;
    uint16_t pieces;
    const char *phase;
};

TEST(ControlReply, Phases)
{
    // The mixed cases show the order of the checks: attract beats a state in play, and state 3
    // stays ready even with sub-state 110 and PF_FINISHED. In state 4, sub-states 10, 60 and 100
    // are an entry only once a piece has been dealt, while 20 is active even with none. Sub-states
    // without a phase of their own, such as 0, 25 and 109, read as ready.
    const PhaseCase cases[] = {
        {1, 4, 20, 0, 1, "menu"},
        {0, 0, 20, 0, 1, "menu"},
        {0, 1, 20, 0, 1, "menu"},
        {0, 2, 20, 0, 1, "ready"},
        {0, 3, 20, 0, 1, "ready"},
        {0, 4, 110, 0, 1, "finished"},
        {0, 4, 113, 0, 1, "finished"},
        {0, 4, 109, 0, 1, "ready"},
        {0, 4, 20, PF_FINISHED, 1, "finished"},
        {0, 4, 10, 0, 1, "entry"},
        {0, 4, 60, 0, 1, "entry"},
        {0, 4, 100, 0, 1, "entry"},
        {0, 4, 10, 0, 0, "ready"},
        {0, 4, 60, 0, 0, "ready"},
        {0, 4, 100, 0, 0, "ready"},
        {0, 4, 20, 0, 0, "active"},
        {0, 4, 30, 0, 1, "locking"},
        {0, 4, 40, 0, 1, "clear"},
        {0, 4, 50, 0, 1, "clear"},
        {0, 4, 0, 0, 1, "ready"},
        {0, 4, 25, 0, 1, "ready"},
        {0, 5, 20, 0, 1, "active"},
        {0, 3, 110, PF_FINISHED, 1, "ready"},
    };
    for (const PhaseCase &c : cases) {
        PlayerRecord p{};
        p.state = c.state;
        p.sub_state = c.sub_state;
        p.flags = c.flags;
        p.pieces_dealt = c.pieces;
        EXPECT_STREQ(PortControlPhase(&p, c.attract), c.phase)
            << int(c.attract) << " " << int(c.state) << " " << int(c.sub_state);
        EXPECT_EQ(member(reply(p, c.attract), "phase"), std::string("\"") + c.phase + "\"");
    }
}

TEST(ControlReply, GradesByNumber)
{
    // The index is the grade number, so 0 is "9", 9 is "S1" and 18 is "VT".
    const char *names[] = {"9",  "8",  "7",  "6",  "5",  "4",  "3",  "2",  "1", "S1",
                           "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "VT"};
    PlayerRecord p = playing(20);
    for (uint16_t g = 0; g < 19; g++) {
        p.grade = g;
        EXPECT_EQ(member(reply(p), "grade"), std::string("\"") + names[g] + "\"");
    }
    // Numbers past the table fall back to the first name; 19 is the first of them.
    for (uint16_t g : {19, 100, 65535}) {
        p.grade = g;
        EXPECT_EQ(member(reply(p), "grade"), "\"9\"");
    }
}

TEST(ControlReply, PlayFieldsModeAndNextPiece)
{
    PlayerRecord p = playing(20);
    // Above 2147483647, so a clock printed as a signed 32-bit number would come out negative.
    p.play_time = 4000000000u;
    p.level = 999;
    p.score = 123456;
    EXPECT_EQ(member(reply(p), "clock_frames"), "4000000000");
    EXPECT_EQ(member(reply(p), "level"), "999");
    EXPECT_EQ(member(reply(p), "score"), "123456");
    EXPECT_EQ(member(reply(p), "mode"), "\"normal\"");
    p.flags |= PF_MODE_20G;
    EXPECT_EQ(member(reply(p), "mode"), "\"20g\"");
    // Indexed by kind - KIND_I, so the kinds must run without a gap in this order.
    const char letters[] = "IZSJLOT";
    for (uint16_t kind = KIND_I; kind <= KIND_T; kind++) {
        // The extra bit lies outside the kind and must not change the letter.
        p.next_piece = static_cast<uint16_t>(kind | 0x400);
        EXPECT_EQ(member(reply(p), "next"), std::string("\"") + letters[kind - KIND_I] + "\"");
    }
    for (uint16_t code : {0, 1, 9, 15}) {
        p.next_piece = code;
        EXPECT_EQ(member(reply(p), "next"), "null");
    }
    p.next_piece = KIND_O;
    p.flags &= ~PF_IN_GAME;
    EXPECT_EQ(member(reply(p), "next"), "null") << "the next piece is not shown";
}

TEST(ControlReply, ANextPieceShownDuringTheAttractIsReported)
{
    // Attract hides the active piece but not the next one, which depends on PF_IN_GAME.
    PlayerRecord p = playing(20);
    p.next_piece = KIND_J;
    EXPECT_EQ(member(reply(p, 1), "phase"), "\"menu\"");
    EXPECT_EQ(member(reply(p, 1), "next"), "\"J\"");
    EXPECT_EQ(member(reply(p, 1), "active"), "null");
}

TEST(ControlReply, BoardRowsTopFirstWithColumnOneAsBitZero)
{
    PlayerRecord p = playing(20);
    // The border, rows 0 and 21 and columns 0 and 11, is filled to show that it stays out of the
    // reply.
    for (int c = 0; c < 12; c++) p.field.cell[0][c] = p.field.cell[21][c] = 5;
    // Field row 20 is printed first: column 1 is bit 0 and column 10 is bit 9, so 1 + 512 = 513.
    p.field.cell[20][1] = 2;
    p.field.cell[20][10] = 2;
    p.field.cell[1][0] = p.field.cell[1][11] = 1;
    // The low byte is zero, yet the cell counts as filled: column 3 is bit 2, so the last row is
    // 4.
    p.field.cell[1][3] = 0x100;
    for (int c = 1; c <= 10; c++) p.field.cell[2][c] = 7;
    EXPECT_EQ(member(reply(p), "board_rows"), "[513,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1023,4]");
}

TEST(ControlReply, TheActivePieceOnlyWhileItFallsOrLocks)
{
    PlayerRecord p = playing(20);
    // Reply row y is field row 20 - y and reply column x is field column x + 1: the bar lies in
    // field row 17 and the stem in row 16.
    EXPECT_EQ(member(reply(p), "active"), "{\"number\":3,\"kind\":\"T\",\"cells\":[[3,3],[4,3],[5,3],[4,4]]}");
    p.sub_state = 30;
    EXPECT_NE(member(reply(p), "active"), "null");
    const uint16_t hidden[] = {KIND_T | FORM_BIG, KIND_T | PIECE_LOCKED, KIND_GREY, 9, 0};
    p.sub_state = 20;
    for (uint16_t code : hidden) {
        p.active_piece = code;
        EXPECT_EQ(member(reply(p), "active"), "null") << std::hex << code;
    }
    p.active_piece = KIND_T | FORM_GREY;
    EXPECT_NE(member(reply(p), "active"), "null") << "only the big form hides it";
    p.active_piece = KIND_T;
    for (uint8_t sub : {10, 40, 60, 110}) {
        p.sub_state = sub;
        EXPECT_EQ(member(reply(p), "active"), "null") << int(sub);
    }
}

// The cells name the bits the piece sets once it locks.
TEST(ControlReply, ActiveCellsAreTheBoardBitsOfTheLockedPiece)
{
    for (uint16_t kind = KIND_I; kind <= KIND_T; kind++) {
        // Rotations 4 to 7 are included, so the reply and lock_piece must treat numbers past a
        // full turn alike.
        for (uint16_t rotation = 0; rotation < 8; rotation++) {
            PlayerRecord p = playing(20);
            p.active_piece = kind;
            p.rotation = rotation;
            p.x = 3;
            // The fraction is one step short of the next row, where a reply that rounded
            // differently from lock_piece would name the wrong row.
            p.y = (10u << 16) | 0xFFFF;
            std::string cells = member(reply(p), "active");
            lock_piece(&p);
            p.active_piece = KIND_T;
            std::string rows = member(reply(p), "board_rows");
            std::vector<unsigned> board;
            std::smatch m;
            for (std::string s = rows; std::regex_search(s, m, std::regex("\\d+")); s = m.suffix()) {
                board.push_back(static_cast<unsigned>(std::stoul(m[0].str())));
            }
            ASSERT_EQ(board.size(), 20u);
            int count = 0;
            std::regex cell("\\[(-?\\d+),(-?\\d+)\\]");
            for (std::sregex_iterator it(cells.begin(), cells.end(), cell), end; it != end; ++it, ++count) {
                int x = std::stoi((*it)[1].str()), y = std::stoi((*it)[2].str());
                ASSERT_TRUE(x >= 0 && x < 10 && y >= 0 && y < 20) << cells;
                EXPECT_TRUE(board[y] >> x & 1) << kind << " " << rotation << " " << cells << " " << rows;
            }
            EXPECT_EQ(count, 4) << cells;
            int bits = 0;
            // The total shows that the lock set no bit beyond the four named.
            for (unsigned r : board) bits += __builtin_popcount(r);
            EXPECT_EQ(bits, 4) << rows;
        }
    }
}

TEST(ControlReply, ADamagedShapeTableStillGivesAWholeLine)
{
    static PieceShapes full;
    // Bytes of 1 throughout leave no entry of the table blank, and the fields below take very wide
    // printed values, to press on the limits of the buffer.
    memset(&full, 1, sizeof full);
    PlayerRecord p = playing(20);
    p.x = -32768;
    p.y = 0xFFFF0000u;
    p.pieces_dealt = 65535;
    p.play_time = p.score = 0xFFFFFFFFu;
    p.level = 65535;
    std::string line = reply(p, 0, UINT64_MAX, &full);
    std::string active = member(line, "active");
    // A cell list cut short must still be closed, or the line would no longer be whole JSON.
    ASSERT_EQ(active.substr(active.size() - 3), "]]}") << active;
    EXPECT_LT(active.size(), 128u);
    EXPECT_EQ(line.substr(line.size() - 2), "}\n");
    EXPECT_EQ(std::count(line.begin(), line.end(), '['), std::count(line.begin(), line.end(), ']'));
    EXPECT_EQ(std::count(line.begin(), line.end(), '{'), std::count(line.begin(), line.end(), '}'));
}

TEST(ControlReply, ErrorLines)
{
    char out[CONTROL_REPLY_SIZE];
    int n = PortControlErrorReply(out, "stale_tick", 12);
    EXPECT_EQ(std::string(out, n), "{\"version\":1,\"ok\":false,\"error\":\"stale_tick\",\"tick\":12}\n");
    n = PortControlErrorReply(out, "bad_request", UINT64_MAX);
    EXPECT_EQ(std::string(out, n),
              "{\"version\":1,\"ok\":false,\"error\":\"bad_request\",\"tick\":18446744073709551615}\n");
}
