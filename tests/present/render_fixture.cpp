/*
 * Runs the game's drawing code against the real renderer and gives tests its pixels. The video is
 * opened once for the suite, while display, text lists and fonts are set up again before each
 * test. A test queues drawing in the current buffer's table, draw_frame turns that table into
 * pixels, and read_vram or write_vram_png fetches them. The buffer index and pointer are globals
 * shared with the game and must change together, as in start_next_frame.
 */
#include "tests/present/render_fixture.h"

#include "game/cabinet/rom_files.h"
#include "game/main/ram_layout.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/field.h"
#include "game/present/fonts.h"
#include "game/present/panels.h"
#include "game/present/text.h"
#include "game/present/view.h"
#include "platform/sdl3_video.h"
#include "port/board_memory.h"
#include "port/frame_hook.h"
#include "port/model_render.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/libgpu/libgpu.h"
#include "tests/support/xvfb.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

void PresentRenderTest::SetUpTestSuite()
{
    // A failed start returns here, before the video is opened. The hook table is static, so its
    // address stays good after this function ends.
    ASSERT_GE(TestXvfbStart(), 0);
    static const GpuKernelHooks hooks = {ResetInterrupts, SetDmaChannelCallback, GetVideoStandard};
    Quon_GpuSetKernelHooks(&hooks);
    Quon_VideoInstall();
}

void PresentRenderTest::TearDownTestSuite()
{
    Quon_VideoClose();
}

void PresentRenderTest::SetUp()
{
    init_display(320, 240, 800);
    init_text_layers();
    upload_menu_font();
    upload_big_font();
}

void load_block_texture()
{
    ASSERT_GT(load_present_file("TIM/BLOK.TIM"), 0);
    upload_tim(ConsoleRamImage + RAM_LOAD_BUFFER, 0);
    std::vector<uint16_t> row = read_vram(0, 504, 176, 1);
    for (int16_t y = 505; y <= 509; y++) {
        RECT r = {0, y, 176, 1};
        LoadImage(&r, row.data());
    }
    DrawSync(0);
}

void prepare_play_screen()
{
    // The ROM set must be in place before the loaders read files from it. The flag is written
    // after reset_play_seams, so that the reset cannot undo it.
    install_synthetic_rom_set();
    load_fonts();
    load_block_texture();
    reset_play_seams();
    *PlayWords.game_flags = GF_PLAYING_P1;
    init_view_matrices();
    set_default_camera();
    init_number_sprites();
}

void set_up_field(const std::vector<const char *> &rows)
{
    memset(PlayerRecords, 0, sizeof PlayerRecords);
    init_field_packets();
    PlayerRecords[0].opponent = &PlayerRecords[1];
    PlayerRecords[1].opponent = &PlayerRecords[0];
    PlayerRecord &p = PlayerRecords[0];
    p.scale_x = p.scale_y = 100;
    for (int c = 0; c < 12; c++) p.field.cell[0][c] = KIND_GREY;
    for (int r = 0; r < 22; r++) p.field.cell[r][0] = p.field.cell[r][11] = KIND_GREY;
    static const char kinds[] = "..IZSJLOT";
    for (size_t r = 0; r < rows.size(); r++)
        for (int c = 0; c < 10; c++) {
            const char *k = strchr(kinds + 2, rows[r][c]);
            p.field.cell[r + 1][c + 1] = k ? uint16_t(k - kinds) : 0;
        }
}

void start_next_frame()
{
    current_display_index ^= 1;
    current_display_buffer = display_buffer(current_display_index);
    PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
}

void draw_frame()
{
    PutDrawEnv(&current_display_buffer->draw);
    // The walk starts at the last entry, so packets in higher entries are drawn first and lie
    // underneath.
    DrawOTag(&current_display_buffer->ot[DISPLAY_OT_ENTRIES - 1]);
    DrawSync(0);
}

std::vector<uint16_t> read_vram(int x, int y, int w, int h)
{
    RECT r = {int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    // The fill is not black, so pixels left unwritten do not pass for cleared memory.
    std::vector<uint16_t> out(size_t(w) * h, 0xDEAD);
    StoreImage(&r, out.data());
    DrawSync(0);
    return out;
}

std::string write_vram_png(const char *name, int x, int y, int w, int h, int zoom)
{
    const char *binary = getenv("SKV_BINARY_DIR");
    std::filesystem::path dir = std::filesystem::path(binary ? binary : ".") / "tests" / "present" / "output";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::string path = (dir / name).string();
    std::vector<uint16_t> pixels = read_vram(x, y, w, h);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return "";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return "";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w * zoom, h * zoom, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * zoom * 3);
    for (int py = 0; py < h * zoom; py++) {
        for (int px = 0; px < w * zoom; px++) {
            uint16_t c = pixels[size_t(py / zoom) * w + px / zoom];
            uint8_t *out = &row[size_t(px) * 3];
            out[0] = uint8_t(red5(c) * 255 / 31);
            out[1] = uint8_t(green5(c) * 255 / 31);
            out[2] = uint8_t(blue5(c) * 255 / 31);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return path;
}
