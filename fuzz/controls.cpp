// The controls file reader: an accepted table holds only keys and buttons its rows may have,
// and the text a save would write for it reads back as the same table; a refused one is
// given a reason and one of its lines.
#include "port/controls.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

static std::string table_text(const ControlBinding *rows, int count, const char *tag)
{
    std::string text = std::string(tag) + "\n";
    char line[48];
    for (int r = 0; r < count; r++) {
        snprintf(line, sizeof line, "%d %d %d\n", rows[r].key, rows[r].alternate_key, rows[r].pad_button);
        text += line;
    }
    return text;
}

void FuzzSetUp(void) {}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    std::string texts[] = {table_text(k_default_bindings, CONTROL_ROWS, "skv-controls-v2"),
                           table_text(k_default_bindings, CONTROL_ROWS_V1, "skv-controls-v1")};
    ControlBinding swapped[CONTROL_ROWS];
    memcpy(swapped, k_default_bindings, sizeof swapped);
    swapped[0] = {0, 0, -1};
    swapped[13].pad_button = 5;
    for (const std::string &t : texts) seeds.emplace_back(t.begin(), t.end());
    std::string edited = table_text(swapped, CONTROL_ROWS, "skv-controls-v2");
    seeds.emplace_back(edited.begin(), edited.end());
}

static bool row_in_range(const ControlBinding &b, int row)
{
    if (b.key < 0 || b.key > 511 || b.alternate_key < 0 || b.alternate_key > 511) return false;
    if (row >= ROW_TEST) return b.alternate_key == 0 && b.pad_button == -1;
    return b.pad_button >= -1 && b.pad_button < CONTROL_PAD_BUTTONS;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ControlBinding table[CONTROL_ROWS];
    if (!PortControlsParse(reinterpret_cast<const char *>(data), size, table)) {
        // A refusal names a reason and a line the text has.
        int line = 0;
        const char *why = PortControlsParseFailure(&line);
        FUZZ_CHECK(*why && line >= 1 && line <= 1 + std::count(data, data + size, '\n'));
        return 0;
    }
    for (int r = 0; r < CONTROL_ROWS; r++) FUZZ_CHECK(row_in_range(table[r], r));
    std::string text = table_text(table, CONTROL_ROWS, "skv-controls-v2");
    ControlBinding again[CONTROL_ROWS];
    FUZZ_CHECK(PortControlsParse(text.data(), text.size(), again));
    FUZZ_CHECK(memcmp(table, again, sizeof table) == 0);
    return 0;
}
