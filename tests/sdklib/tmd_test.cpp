/*
 * Checks how the vertex, normal and primitive tables of an object in a TMD model are located.
 * Models are built in memory from a 12-byte header, 28-byte object records and zeroed table space,
 * then passed to get_tmd_addr or GetTmdObject. Offsets count from byte 12, where the records
 * begin, and the result is the object's primitive count, or -1 on refusal. The table contents stay
 * zero because only positions and bounds matter here.
 */
#include "quon/libgpu/libgpu.h"
#include "sdklib/tmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// One object record in file order. Offsets are signed and counts unsigned, which lets the cases
// describe tables before the records and counts big enough to wrap.
struct ObjectFields {
    int32_t vertices;
    uint32_t vertex_count;
    int32_t normals;
    uint32_t normal_count;
    int32_t primitives;
    uint32_t primitive_count;
};

// A header, the object records and `tail` bytes of tables after them.
static std::vector<uint8_t> make_tmd(uint32_t claimed_objects, const std::vector<ObjectFields> &objects, size_t tail)
{
    // The size follows the records really supplied, not claimed_objects, so a header can claim
    // more objects than the file holds.
    std::vector<uint8_t> b(12 + 28 * objects.size() + tail, 0);
    uint32_t head[3] = {0x41, 0, claimed_objects};
    memcpy(b.data(), head, 12);
    for (size_t i = 0; i < objects.size(); i++) {
        const ObjectFields &o = objects[i];
        // The seventh word fills the record up to 28 bytes and stays zero.
        int32_t rec[7] = {o.vertices,   (int32_t)o.vertex_count,    o.normals, (int32_t)o.normal_count,
                          o.primitives, (int32_t)o.primitive_count, 0};
        memcpy(b.data() + 12 + 28 * i, rec, 28);
    }
    return b;
}

TEST(Tmd, LocatesEachObjectsTables)
{
    // Two objects; tables start after the 56 bytes of records.
    std::vector<uint8_t> tmd = make_tmd(2, {{56, 4, 88, 2, 104, 3}, {56, 4, 88, 2, 120, 1}}, 80);
    const void *p = nullptr, *v = nullptr, *n = nullptr;
    EXPECT_EQ(get_tmd_addr(tmd.data(), tmd.size(), 0, &p, &v, &n), 3);
    EXPECT_EQ(v, tmd.data() + 12 + 56);
    EXPECT_EQ(n, tmd.data() + 12 + 88);
    EXPECT_EQ(p, tmd.data() + 12 + 104);
    EXPECT_EQ(GetTmdObject(tmd.data(), tmd.size(), 1), 1);
    EXPECT_EQ(TmdPrimitives, tmd.data() + 12 + 120);
}

// Offsets are signed: a table before the object table is fine while it is in the file.
TEST(Tmd, NegativeOffsetsInsideTheFileAreLocated)
{
    // -12 leads back to the first byte of the file and -4 to byte 8.
    std::vector<uint8_t> tmd = make_tmd(1, {{-12, 1, 28, 1, -4, 1}}, 16);
    const void *p = nullptr, *v = nullptr, *n = nullptr;
    EXPECT_EQ(get_tmd_addr(tmd.data(), tmd.size(), 0, &p, &v, &n), 1);
    EXPECT_EQ(v, tmd.data());
    EXPECT_EQ(n, tmd.data() + 12 + 28);
    EXPECT_EQ(p, tmd.data() + 8);
}

TEST(Tmd, MalformedModelsAreRefused)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> tmd;
        // Most of these files are 56 bytes long, leaving 44 after byte 12. Three vertices at 28
        // would end at 52, and primitives at 44 start exactly at the end. An offset of -13 is one
        // byte too low, and 0x20000000 vertices of 8 bytes come to 0 in 32 bits.
        int32_t object;
    } cases[] = {
        {"index past the count", make_tmd(1, {{28, 1, 36, 0, 36, 1}}, 16), 1},
        {"negative index", make_tmd(1, {{28, 1, 36, 0, 36, 1}}, 16), -1},
        {"count larger than the records", make_tmd(5, {{28, 1, 36, 0, 36, 1}}, 16), 3},
        {"vertices past the end", make_tmd(1, {{28, 3, 36, 0, 36, 1}}, 16), 0},
        {"offset before the file", make_tmd(1, {{-40, 1, 36, 0, 36, 1}}, 16), 0},
        {"offset one byte before the file", make_tmd(1, {{28, 1, 36, 0, -13, 1}}, 16), 0},
        {"primitives past the end", make_tmd(1, {{28, 1, 36, 0, 44, 1}}, 16), 0},
        {"offset far past the end", make_tmd(1, {{0x7FFFFFF0, 0, 36, 0, 36, 1}}, 16), 0},
        {"count that wraps", make_tmd(1, {{28, 0x20000000u, 36, 0, 36, 1}}, 16), 0},
    };
    for (const Case &c : cases) {
        // The address of the case serves as a marker that no valid result can equal, so an output
        // written before a refusal shows up.
        const void *p = &c, *v = &c, *n = &c;
        EXPECT_EQ(get_tmd_addr(c.tmd.data(), c.tmd.size(), c.object, &p, &v, &n), -1) << c.what;
        EXPECT_EQ(p, &c) << c.what;
        EXPECT_EQ(v, &c) << c.what;
    }
    const void *p, *v, *n;
    EXPECT_EQ(get_tmd_addr(nullptr, 0, 0, &p, &v, &n), -1);
    std::vector<uint8_t> header_only = make_tmd(1, {}, 0);
    // One byte short of a full header.
    EXPECT_EQ(get_tmd_addr(header_only.data(), 11, 0, &p, &v, &n), -1);
}

TEST(Tmd, TraceLinesAtDebugLevelTwo)
{
    std::vector<uint8_t> tmd = make_tmd(1, {{28, 1, 36, 0, 36, 1}}, 16);
    int previous = SetGraphDebug(2);
    testing::internal::CaptureStderr();
    const void *p, *v, *n;
    get_tmd_addr(tmd.data(), tmd.size(), 0, &p, &v, &n);
    std::string err = testing::internal::GetCapturedStderr();
    SetGraphDebug(previous);
    EXPECT_NE(err.find("analizing TMD..."), std::string::npos) << err;
    EXPECT_NE(err.find("\tid=00000041, flags=0, nobj=1, objid=0"), std::string::npos);
    // The offset is printed in hexadecimal: 36 is 0x24.
    EXPECT_NE(err.find("\tprim=00000024, nprim=1"), std::string::npos);
}
