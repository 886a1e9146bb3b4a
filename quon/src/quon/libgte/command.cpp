// Every register by number, and whole operations started by a command word.

#include "quon/libgte/gte_internal.h"

#include <array>

// Gives number-based access to the shared register file g_gte and runs whole operations from a
// 32-bit command word. The read and write functions turn a register number into a field, and this
// helper packs two 16-bit halves without letting a negative low half spill into the upper one.
// ExecuteGeometryCommand picks a handler from a 64-entry table and hands it the full word. The
// arithmetic handlers written out here clear FLAG, work on operands already in g_gte and finish
// FLAG last, so registers must be loaded before the command runs.
static uint32_t Pair(int16_t low, int16_t high)
{
    return (uint16_t)low | (uint32_t)(uint16_t)high << 16;
}

uint32_t ReadGeometryDataRegister(uint32_t number)
{
    GeometryRegisters &r = g_gte;
    if (number <= 5) {
        // Two numbers serve each vector: even is x and y in one word, odd is z alone, so 3 is
        // v[1].z. A z of -2 is sign-extended and reads as 0xFFFFFFFE.
        const ShortVector &v = r.v[number / 2];
        return number % 2 ? (uint32_t)(int32_t)v.z : Pair(v.x, v.y);
    }
    if (number == 6) return r.rgbc;
    if (number == 7) return r.otz;
    if (number <= 11) return (uint32_t)(int32_t)r.ir[number - 8];
    if (number <= 14) return GtePackPoint(r.sxy[number - 12]);
    if (number == 15) return GtePackPoint(r.sxyp);
    if (number <= 19) return r.sz[number - 16];
    if (number <= 22) return r.rgb[number - 20];
    if (number == 23) return r.res1;
    if (number <= 27) return (uint32_t)r.mac[number - 24];
    // Numbers from 28 up have no field here: they read as 0, and the write function ignores them.
    return 0;
}

// Stores only the register named: no FIFO moves.
void WriteGeometryDataRegister(uint32_t number, uint32_t value)
{
    GeometryRegisters &r = g_gte;
    if (number <= 5) {
        ShortVector &v = r.v[number / 2];
        if (number % 2) {
            v.z = (int16_t)value;
        } else {
            v.x = (int16_t)value;
            v.y = (int16_t)(value >> 16);
        }
    } else if (number == 6) {
        r.rgbc = value;
    } else if (number == 7) {
        r.otz = (uint16_t)value;
    } else if (number <= 11) {
        r.ir[number - 8] = (int16_t)value;
    } else if (number <= 14) {
        r.sxy[number - 12] = GteUnpackPoint(value);
    } else if (number == 15) {
        r.sxyp = GteUnpackPoint(value);
    } else if (number <= 19) {
        r.sz[number - 16] = (uint16_t)value;
    } else if (number <= 22) {
        r.rgb[number - 20] = value;
    } else if (number == 23) {
        r.res1 = value;
    } else if (number <= 27) {
        r.mac[number - 24] = (int32_t)value;
    }
}

// Control numbers 0-23 are three records of eight: four element pairs, the ninth element,
// then the record's three 32-bit values.
static TransformMatrix &ControlRecord(uint32_t number)
{
    return number < 8 ? g_gte.rotation : number < 16 ? g_gte.light : g_gte.light_colour;
}

uint32_t ReadGeometryControlRegister(uint32_t number)
{
    GeometryRegisters &r = g_gte;
    if (number < 24) {
        TransformMatrix &record = ControlRecord(number);
        uint32_t k = number % 8;
        // Number 11 is k = 3 of the light record: elements 6 and 7, with 6 in the low half. Number
        // 13 is k = 5, the same record's t[0].
        if (k < 4) return Pair(GteElement(record, 2 * k), GteElement(record, 2 * k + 1));
        if (k == 4) return (uint32_t)(int32_t)record.m[2][2];
        return (uint32_t)record.t[k - 5];
    }
    switch (number) {
    // The offsets are held without a fraction, so a read moves them back to the upper half: 160
    // reads as 0x00A00000. The cast comes first so that a negative offset is shifted as an
    // unsigned value.
    case 24: return (uint32_t)r.ofx << 16;
    case 25: return (uint32_t)r.ofy << 16;
    case 26: return r.h;
    case 27: return (uint32_t)(int32_t)r.dqa;
    case 28: return (uint32_t)r.dqb;
    case 29: return (uint32_t)(int32_t)r.zsf3;
    case 30: return (uint32_t)(int32_t)r.zsf4;
    case 31: return r.flag;
    default: return 0;
    }
}

void WriteGeometryControlRegister(uint32_t number, uint32_t value)
{
    GeometryRegisters &r = g_gte;
    if (number < 24) {
        TransformMatrix &record = ControlRecord(number);
        uint32_t k = number % 8;
        if (k < 4) {
            GteElement(record, 2 * k) = (int16_t)value;
            GteElement(record, 2 * k + 1) = (int16_t)(value >> 16);
        } else if (k == 4) {
            record.m[2][2] = (int16_t)value;
        } else {
            record.t[k - 5] = (int32_t)value;
        }
        return;
    }
    switch (number) {
    // The low 16 bits are lost: writing 0x00A08000 stores 160, which reads back as 0x00A00000.
    case 24: r.ofx = (int32_t)value >> 16; break;
    case 25: r.ofy = (int32_t)value >> 16; break;
    case 26: r.h = (uint16_t)value; break;
    case 27: r.dqa = (int16_t)value; break;
    case 28: r.dqb = (int32_t)value; break;
    case 29: r.zsf3 = (int16_t)value; break;
    case 30: r.zsf4 = (int16_t)value; break;
    // FLAG is stored as given; the summary bit is not derived again from the other bits.
    case 31: r.flag = value; break;
    default: break;
    }
}

void MatrixVectorCommand(uint32_t command)
{
    GeometryRegisters &r = g_gte;
    r.flag = 0;
    // Three two-bit selectors. 0x36012 gives matrix 1, vector 2 and translation 3: the light
    // matrix times v[2] with nothing added.
    uint32_t matrix = (command >> 17) & 3, vector = (command >> 15) & 3, translation = (command >> 13) & 3;

    const int16_t red = (int16_t)GteColourByte(r.rgbc, 0);
    const int16_t r13 = r.rotation.m[0][2], r22 = r.rotation.m[1][1];
    // Matrix selector 3 names no stored record, so a matrix is put together from the red byte, IR0
    // and two rotation elements. Red is at most 255, so 16 * red is at most 4080 and fits the
    // element type.
    const int16_t built[3][3] = {
        {(int16_t)(-16 * red), (int16_t)(16 * red), r.ir[0]}, {r13, r13, r13}, {r22, r22, r22}};
    const TransformMatrix *records[3] = {&r.rotation, &r.light, &r.light_colour};
    const int16_t(*m)[3] = matrix == 3 ? built : records[matrix]->m;

    int32_t x, y, z;
    if (vector == 3) {
        x = r.ir[1], y = r.ir[2], z = r.ir[3];
    } else {
        x = r.v[vector].x, y = r.v[vector].y, z = r.v[vector].z;
    }

    const int32_t none[3] = {0, 0, 0};
    const int32_t *t = translation == 0 ? r.rotation.t : translation == 1 ? r.light.t : none;
    // The far colour never reaches the sum: with the first column it only raises flags.
    if (translation == 2) {
        for (int i = 0; i < 3; i++) GteTestMac(i, (int64_t)r.light_colour.t[i] * 4096 + (int64_t)m[i][0] * x);
        // With x at 0 the core sums only the second and third columns, and t is already all zeros
        // for this selector.
        x = 0;
    }
    MatrixVectorCore(GteSf(command), GteLm(command), m, x, y, z, t[0], t[1], t[2]);
    GteFinishFlag();
}

void FarColourInterpolateCommand(uint32_t command)
{
    g_gte.flag = 0;
    // IR1-IR3 are copied out at 12 fraction bits before the shared body runs, so an IR of 256
    // starts as 1048576.
    const int64_t start[3] = {(int64_t)g_gte.ir[1] * 4096, (int64_t)g_gte.ir[2] * 4096, (int64_t)g_gte.ir[3] * 4096};
    GteFarColourBody(start, GteSf(command), GteLm(command));
    GteFinishFlag();
}

void DepthCueColourIRCommand(uint32_t command)
{
    g_gte.flag = 0;
    int64_t start[3];
    // The product has the scale of a colour byte shifted up by 16: byte 128 with IR 4096 (1.0)
    // gives 2048 * 4096 = 8388608, which is 128 << 16.
    for (int k = 0; k < 3; k++) start[k] = (int64_t)(GteColourByte(g_gte.rgbc, k) * 16) * g_gte.ir[k + 1];
    GteFarColourBody(start, GteSf(command), GteLm(command));
    GteFinishFlag();
}

// Each of the three FIFO colours, oldest first, moved toward the far colour and pushed
// again (with RGBC's code byte), so the FIFO ends in its old order.
void DepthCueColourTripleCommand(uint32_t command)
{
    g_gte.flag = 0;
    // Copied first because each pass pushes a result into this same FIFO; reading rgb[k] inside
    // the loop would pick up shifted entries. FLAG is cleared once, before the loop, so it gathers
    // the limits hit by all three colours.
    const uint32_t colours[3] = {g_gte.rgb[0], g_gte.rgb[1], g_gte.rgb[2]};
    for (uint32_t colour : colours) {
        int64_t start[3];
        for (int k = 0; k < 3; k++) start[k] = (int64_t)GteColourByte(colour, k) << 16;
        GteFarColourBody(start, GteSf(command), GteLm(command));
    }
    GteFinishFlag();
}

void SquareIRCommand(uint32_t command)
{
    g_gte.flag = 0;
    int shift = GteSf(command) ? 12 : 0;
    // The largest square, 32768 * 32768 = 2^30, still fits 32 bits. With the shift, 4096 (1.0)
    // squares to 4096 again.
    for (int i = 1; i <= 3; i++) g_gte.mac[i] = (g_gte.ir[i] * g_gte.ir[i]) >> shift;
    GteIRFromMac(GteLm(command));
    GteFinishFlag();
}

void InterpolateCommand(uint32_t command)
{
    g_gte.flag = 0;
    int shift = GteSf(command) ? 12 : 0;
    // All three products are formed before IR1-IR3 are rewritten from MAC. Unlike SquareIRCommand,
    // this one also pushes the result as a colour.
    for (int i = 1; i <= 3; i++) g_gte.mac[i] = (g_gte.ir[0] * g_gte.ir[i]) >> shift;
    GteIRFromMac(GteLm(command));
    GtePushColour();
    GteFinishFlag();
}

// Fills the opcodes that have no operation; it leaves every register alone, FLAG included.
void EmptyCommand(uint32_t) {}

// This and the two functions below adapt operations that take no command word to the table's
// signature; their return values are dropped and the results stay in the registers.
static void ScreenWindingCommand(uint32_t)
{
    ScreenWinding();
}
static void AverageDepth3Command(uint32_t)
{
    AverageDepth3();
}
static void AverageDepth4Command(uint32_t)
{
    AverageDepth4();
}

using GeometryCommand = void (*)(uint32_t);

static constexpr std::array<GeometryCommand, 64> BuildCommandTable()
{
    std::array<GeometryCommand, 64> table{};
    // Filling comes first so that no slot stays null: the dispatcher calls through the table
    // without a check.
    table.fill(EmptyCommand);
    table[0x00] = table[0x01] = PerspectiveTransformCommand;
    table[0x06] = ScreenWindingCommand;
    table[0x0C] = OuterProductCommand;
    table[0x10] = DepthCueColourCommand;
    table[0x11] = FarColourInterpolateCommand;
    table[0x12] = MatrixVectorCommand;
    table[0x13] = NormalColourDepthCommand;
    table[0x14] = ColourDepthCommand;
    table[0x16] = NormalColourDepthTripleCommand;
    table[0x1A] = table[0x29] = DepthCueColourIRCommand;
    table[0x1B] = NormalColourColourCommand;
    table[0x1C] = ColourColourCommand;
    table[0x1E] = NormalColourCommand;
    table[0x20] = NormalColourTripleCommand;
    table[0x28] = SquareIRCommand;
    table[0x2A] = DepthCueColourTripleCommand;
    table[0x2D] = AverageDepth3Command;
    table[0x2E] = AverageDepth4Command;
    table[0x30] = PerspectiveTransformTripleCommand;
    table[0x3D] = InterpolateCommand;
    table[0x3E] = InterpolateWithBaseCommand;
    table[0x3F] = NormalColourColourTripleCommand;
    return table;
}

static constexpr std::array<GeometryCommand, 64> GeometryCommandTable = BuildCommandTable();

void ExecuteGeometryCommand(uint32_t command)
{
    // Six bits cannot index past 63. The handler still gets the whole word, since sf, lm and the
    // selectors lie above the opcode.
    GeometryCommandTable[command & 0x3F](command);
}
