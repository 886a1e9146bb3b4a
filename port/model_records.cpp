// The model renderer's helpers for a 56-byte record that nothing calls.
#include "port/model_render.h"

#include <cstring>

int PortModelRecordInit(uint8_t *record)
{
    memset(record, 0, MODEL_RECORD_SIZE);
    memset(record + 26, 0xFF, 16);
    memset(record + 44, 0xFF, 8);
    return 0;
}

int PortModelRecordSet(uint8_t *record, uint16_t value)
{
    const uint16_t zero = 0;
    memcpy(record + 24, &value, 2);
    memcpy(record, &zero, 2);
    return 0;
}

int PortModelRecordTest(const uint8_t *record)
{
    uint32_t word;
    // Copied out because a byte pointer promises no alignment for a 32-bit read.
    memcpy(&word, record + 8, 4);
    // Both bits must be set: 0x9000001 with byte 7 at 0 gives 1, while 0x8000000 gives 0.
    return (word & 0x9000000u) == 0x9000000u ? record[7] ^ 1 : 0;
}
