#pragma once
// The operator screens driven as the test thread drives them, one step a frame, with
// the cabinet's input words injected, every text they print recorded and the EEPROM
// held in memory.
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "game/main/game_main.h"
#include "game/main/vblank.h"
#include "game/operator/test_menu.h"
#include "game/present/display.h"
#include "tests/game/game_fixture.h"
#include "tests/sdklib/vram_renderer.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

struct Text {
    int x, y, colour;
    std::string text;
    bool operator==(const Text &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Text &t)
{
    return os << "(" << t.x << ", " << t.y << ", colour " << t.colour << ") \"" << t.text << "\"";
}

inline std::vector<Text> Printed;

inline void record_text(int x, int y, const char *text, int colour)
{
    Printed.push_back({x, y, colour, text});
}

inline uint8_t EepromImage[2048];

inline int image_read(void *buffer, int length, uint32_t offset)
{
    memcpy(buffer, EepromImage + offset, static_cast<size_t>(length));
    return length;
}

inline int image_write(const void *buffer, int length, uint32_t offset)
{
    memcpy(EepromImage + offset, buffer, static_cast<size_t>(length));
    return length;
}

// The commands waiting in the music queue, taken out of it.
inline std::vector<uint16_t> take_music(void)
{
    std::vector<uint16_t> out;
    for (; MusicQueue.read != MusicQueue.write; MusicQueue.read = (MusicQueue.read + 1) & 7)
        out.push_back(MusicQueue.slots[MusicQueue.read]);
    return out;
}

class OperatorTest : public GameTest {
  protected:
    void SetUp() override
    {
        GameTest::SetUp();
        InstallVramRenderer();
        init_display(320, 240, 800);
        OperatorIo.draw_text = record_text;
        EepromIo = {image_read, image_write, record_text};
        memset(EepromImage, 0xff, sizeof EepromImage);
        Printed.clear();
        MusicQueue = {};
        DeveloperFlags = 0;
        RegionCode = 0;
        CoinSettings = COIN_SETTINGS_DEFAULT;
        GameSettings = 0;
        Coins = {};
        held[0] = held[1] = 0;
        CurrentGameThread = game_thread_record(2);
    }

    uint16_t *words()
    {
        return CurrentGameThread->words;
    }

    // The input words of one vertical blank: what is held now, and pressed since the last.
    void set_input(uint16_t p1, uint16_t p2 = 0)
    {
        NewlyPressed[0] = static_cast<uint16_t>(p1 & ~held[0]);
        NewlyPressed[1] = static_cast<uint16_t>(p2 & ~held[1]);
        held[0] = p1;
        held[1] = p2;
        InputHistory[0] = p1 | static_cast<uint32_t>(p2) << 16;
        Printed.clear();
    }

    // One frame of the test thread's step under the given input.
    void step(uint16_t p1 = 0, uint16_t p2 = 0)
    {
        set_input(p1, p2);
        test_menu_step();
    }

    // A press and its release, two frames.
    void tap(uint16_t bits)
    {
        step(bits);
        step(0);
    }

    bool printed(const Text &t) const
    {
        for (const Text &p : Printed)
            if (p == t) return true;
        return false;
    }

    const Text *find(const std::string &text) const
    {
        for (const Text &p : Printed)
            if (p.text == text) return &p;
        return nullptr;
    }

    uint16_t held[2];
};
