/*
 * Drives the pad layer with SDL virtual gamepads and checks the slots, raw frames and button words
 * it produces. The fixture attaches each device, throws away the hot-plug events SDL queues for
 * it, and hands the pad layer an event of its own, so slots change only when a test says so.
 * Button and axis changes reach a read in a fixed order: set the virtual state, let SDL update its
 * joysticks, call ReadAllPads, then fetch the frame or buttons. Slots and port settings live
 * outside the fixture, which is why devices are removed again at the end of each test.
 */
#include "platform/sdl3_pad.h"
#include "quon/kernel/vsync.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Attaching and detaching queue hot-plug events of their own; the tests deliver theirs directly.
static void drop_device_events(void)
{
    // Updating and pumping first brings pending changes into the queue; flushing alone would let
    // them turn up later. The flushed range runs over the joystick and gamepad event types.
    SDL_UpdateJoysticks();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_JOYSTICK_AXIS_MOTION, SDL_EVENT_GAMEPAD_STEAM_HANDLE_UPDATED);
}

static SDL_JoystickID attach(const char *name)
{
    SDL_VirtualJoystickDesc desc;
    // Zeroes the description and sets its version, so it must come before the other fields are
    // filled in.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    // With the full axis and button counts, the SDL_GAMEPAD_ constants can be used directly as raw
    // indices on the virtual stick.
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = name;
    return SDL_AttachVirtualJoystick(&desc);
}

// The gamepad layer rescales trigger axes: find the raw value that reads as `value`.
static bool set_trigger(SDL_Joystick *stick, SDL_JoystickID id, SDL_GamepadAxis axis, int value)
{
    // Null unless the gamepad is already open; the search then does not run and the result is
    // false.
    SDL_Gamepad *pad = SDL_GetGamepadFromID(id);
    for (int raw = -32768; pad && raw <= 32767; raw++) {
        SDL_SetJoystickVirtualAxis(stick, axis, static_cast<Sint16>(raw));
        drop_device_events();
        int got = SDL_GetGamepadAxis(pad, axis);
        if (got == value) return true;
        // The reading rises with the raw value, so once it has passed the wanted value no later
        // one can match.
        if (got > value) break;
    }
    return false;
}

static SDL_Event gamepad_event(SDL_EventType type, SDL_JoystickID id)
{
    SDL_Event e = {};
    e.type = type;
    e.gdevice.which = id;
    return e;
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything; the id is
// handed through as an argument.
static std::string capture(void (*body)(SDL_JoystickID), SDL_JoystickID id)
{
    testing::internal::CaptureStderr();
    body(id);
    return testing::internal::GetCapturedStderr();
}

class Pads : public testing::Test {
  protected:
    std::vector<SDL_JoystickID> attached;
    void SetUp() override
    {
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD));
        drop_device_events();
        MyPadInit();
    }
    void TearDown() override
    {
        for (SDL_JoystickID id : attached) {
            // The pad layer is told of the removal before SDL loses the device. Devices that a
            // test unplugged itself are no longer in the list and are not removed twice.
            SDL_Event e = gamepad_event(SDL_EVENT_GAMEPAD_REMOVED, id);
            testing::internal::CaptureStderr();
            RemoveGamepad(&e);
            testing::internal::GetCapturedStderr();
            SDL_DetachVirtualJoystick(id);
        }
        drop_device_events();
    }
    SDL_JoystickID plug(const char *name)
    {
        SDL_JoystickID id = attach(name);
        attached.push_back(id);
        drop_device_events();
        SDL_Event e = gamepad_event(SDL_EVENT_GAMEPAD_ADDED, id);
        testing::internal::CaptureStderr();
        // Additions and removals go through the same handler; the two events differ only in their
        // type.
        RemoveGamepad(&e);
        testing::internal::GetCapturedStderr();
        return id;
    }
    // Delivers the removal while the device still exists, then takes the id off the list so that
    // TearDown leaves it alone.
    void unplug(SDL_JoystickID id)
    {
        SDL_Event e = gamepad_event(SDL_EVENT_GAMEPAD_REMOVED, id);
        RemoveGamepad(&e);
        SDL_DetachVirtualJoystick(id);
        drop_device_events();
        attached.erase(std::find(attached.begin(), attached.end(), id));
    }
    // Does not update SDL itself: new button or axis values must already have been taken in by
    // SDL_UpdateJoysticks or the pump. The buffer must hold PAD_FRAME_SIZE bytes.
    static void frame(uint32_t port, uint8_t out[PAD_FRAME_SIZE])
    {
        ReadAllPads();
        ReadPadFrameWhole(port, out);
    }
};

TEST_F(Pads, SlotsStayPackedInOpeningOrder)
{
    SDL_JoystickID a = plug("A"), b = plug("B"), c = plug("C");
    EXPECT_EQ(Quon_PadSlotId(0), a);
    EXPECT_EQ(Quon_PadSlotId(2), c);
    unplug(a);
    // Removing the first gamepad moves B from slot 1 to 0 and C from 2 to 1; the freed last slot
    // reads as id 0.
    EXPECT_EQ(Quon_PadSlotId(0), b);
    EXPECT_EQ(Quon_PadSlotId(1), c);
    EXPECT_EQ(Quon_PadSlotId(2), 0u);
}

TEST_F(Pads, RepeatedAddIsSilentAndUnknownRemovalIsLogged)
{
    SDL_JoystickID a = plug("A");
    std::string err = capture([](SDL_JoystickID id) { AddGamepad(id); }, a);
    EXPECT_EQ(err, "");
    EXPECT_EQ(Quon_PadSlotId(1), 0u);
    err = capture(
        [](SDL_JoystickID id) {
            // Only one gamepad is plugged in, so an id 1000 higher belongs to no slot.
            SDL_Event e = gamepad_event(SDL_EVENT_GAMEPAD_REMOVED, id + 1000);
            RemoveGamepad(&e);
        },
        a);
    EXPECT_NE(err.find("[RemoveGamepad] gamepad already removed"), std::string::npos) << err;
}

TEST_F(Pads, FramesByKind)
{
    SDL_JoystickID a = plug("A");
    SDL_Joystick *stick = SDL_GetJoystickFromID(a);
    ASSERT_NE(stick, nullptr);
    uint8_t f[PAD_FRAME_SIZE];
    frame(1, f);
    EXPECT_EQ(std::vector<uint8_t>(f, f + PAD_FRAME_SIZE), std::vector<uint8_t>(PAD_FRAME_SIZE, 0xFF))
        << "no gamepad on port 1";

    SDL_SetJoystickVirtualButton(stick, SDL_GAMEPAD_BUTTON_SOUTH, true);
    SDL_SetJoystickVirtualButton(stick, SDL_GAMEPAD_BUTTON_LEFT_STICK, true);
    // The two triggers stand on either side of the threshold: 8000 reads as released, 8001 as
    // pressed.
    ASSERT_TRUE(set_trigger(stick, a, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 8000));
    ASSERT_TRUE(set_trigger(stick, a, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 8001));
    SDL_SetJoystickVirtualAxis(stick, SDL_GAMEPAD_AXIS_LEFTX, -32768);
    SDL_UpdateJoysticks();
    frame(0, f);
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[1], PAD_DIGITAL);
    // Button bits are 0 when pressed. Byte 2 carries bits 8 to 15, so bit 9 is 0x02 there; byte 3
    // carries bits 0 to 7, so 0x40 and 0x02 down give 0xBD.
    EXPECT_EQ(f[2], static_cast<uint8_t>(~0x02));          // bit 9: left stick press
    EXPECT_EQ(f[3], static_cast<uint8_t>(~(0x40 | 0x02))); // south and the right trigger only
    EXPECT_EQ(f[4], 0);

    PadKindSetting(0, 0, PAD_ANALOG_STICK);
    frame(0, f);
    EXPECT_EQ(f[2], 0xFF) << "bits 9 and 10 read released";
    // The left stick's x was pushed to -32768 and reads 0x00; the axis left at rest reads 0x80.
    EXPECT_EQ(f[6], 0x00);
    EXPECT_EQ(f[7], 0x80);
    PadKindSetting(0, 0, PAD_ANALOG);
    frame(0, f);
    EXPECT_EQ(f[2], static_cast<uint8_t>(~0x02));
    PadKindSetting(0, 0, PAD_MOUSE);
    frame(0, f);
    EXPECT_EQ(std::vector<uint8_t>(f + 1, f + 7), (std::vector<uint8_t>{0x12, 0xFF, 0xFC, 0, 0, 0}));
    // The gamepad is still connected, but its port now reads as if nothing were plugged in.
    PadKindSetting(0, 0, PAD_NONE);
    frame(0, f);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[33], 0xFF);
    // The call returns the kind that was set before it, so each result here tells what the
    // previous call stored.
    EXPECT_EQ(PadKindSetting(0, 0, PAD_DIGITAL), static_cast<uint32_t>(PAD_NONE));
    EXPECT_EQ(PadKindSetting(0, 0, 0), static_cast<uint32_t>(PAD_DIGITAL)) << "zero is not stored";
}

TEST_F(Pads, OppositeDirectionsCancelOnPortZeroOnly)
{
    SDL_JoystickID ids[2] = {plug("A"), plug("B")};
    for (SDL_JoystickID id : ids) {
        SDL_Joystick *stick = SDL_GetJoystickFromID(id);
        SDL_SetJoystickVirtualButton(stick, SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
        SDL_SetJoystickVirtualButton(stick, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, true);
        SDL_SetJoystickVirtualButton(stick, SDL_GAMEPAD_BUTTON_START, true);
    }
    SDL_UpdateJoysticks();
    ReadAllPads();
    uint32_t buttons = ReadPadButtons();
    // Port 0 is in the low half and port 1 in the high half, with 1 for pressed, unlike the
    // frames. Left and right vanish on port 0, leaving START at bit 11; port 1 keeps both.
    EXPECT_EQ(buttons & 0xFFFF, 1u << 11);
    EXPECT_EQ(buttons >> 16, (1u << 11) | (1u << 13) | (1u << 15));
}

TEST_F(Pads, FrameCopiesAreBounded)
{
    uint8_t big[100];
    memset(big, 0xAB, sizeof big);
    ReadPadFrame(0, big, 100);
    // A request for 100 bytes stops after one frame, so the byte just behind it keeps its fill.
    EXPECT_EQ(big[PAD_FRAME_SIZE], 0xAB);
    uint8_t small[8];
    StorePadFrame(1, "\x01\x02\x03", 3);
    ReadPadFrame(1, small, 3);
    EXPECT_EQ(small[2], 3);
    // A port past the second and a null buffer are both answered with 0.
    EXPECT_EQ(ReadPadFrameWhole(2, big), 0);
    EXPECT_EQ(ReadPadFrameWhole(0, nullptr), 0);
}

TEST_F(Pads, InitPadZeroesAndRegistersBuffers)
{
    uint8_t a[8], b[40];
    memset(a, 0x55, sizeof a);
    memset(b, 0x55, sizeof b);
    EXPECT_EQ(InitPAD(a, 8, b, 0), 1);
    EXPECT_EQ(a[7], 0);
    EXPECT_EQ(b[0], 0x55) << "length 0 zeroes nothing";
    testing::internal::CaptureStderr();
    InitPAD(nullptr, 8, nullptr, 8);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bufA is NULL"), std::string::npos);
    EXPECT_NE(err.find("bufB is NULL"), std::string::npos);
}

TEST_F(Pads, BothStartUpEntriesOpenTheConnectedGamepads)
{
    struct Case {
        const char *entry;
        int (*start)(int);
        int result;
    } cases[] = {{"PadInit", PadInit, 0}, {"PadInitOk", PadInitOk, 1}};
    for (const Case &c : cases) {
        // Attached without an added event, so the slot stays empty until the start-up function
        // looks for connected gamepads by itself.
        SDL_JoystickID id = attach(c.entry);
        attached.push_back(id);
        drop_device_events();
        EXPECT_EQ(Quon_PadSlotId(0), 0u) << c.entry << ": not opened before the start-up";
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.start(0), c.result) << c.entry;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(Quon_PadSlotId(0), id) << c.entry;
        // Empties slot 0 again for the second entry.
        unplug(id);
    }
}

TEST_F(Pads, BothBufferEntriesZeroAndRegisterTheBuffers)
{
    for (auto entry : {InitPAD, InitPadBuffers}) {
        uint8_t a[8], b[40];
        memset(a, 0x55, sizeof a);
        memset(b, 0x55, sizeof b);
        EXPECT_EQ(entry(a, 8, b, 40), 1);
        EXPECT_EQ(a[7], 0);
        EXPECT_EQ(b[39], 0);
        testing::internal::CaptureStderr();
        // A null buffer is reported but does not fail the call, and a length of 0 with a real
        // buffer is not reported.
        EXPECT_EQ(entry(nullptr, 8, b, 0), 1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("bufA is NULL"), std::string::npos) << err;
        EXPECT_EQ(err.find("bufB is NULL"), std::string::npos) << err;
    }
}

// Wherever the joysticks are updated (by the pump, or by the vertical blank where SDL's HID
// start-up fails), a press made before a frame reaches that frame's read.
TEST_F(Pads, APressIsReadInTheNextFrame)
{
    SDL_JoystickID id = plug("A");
    SDL_Joystick *stick = SDL_GetJoystickFromID(id);
    ASSERT_NE(stick, nullptr);
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(stick, SDL_GAMEPAD_BUTTON_SOUTH, true));
    // Both possible places of the update are run, so the press is seen whichever of them does the
    // work.
    SDL_PumpEvents();
    VerticalSync(0);
    ReadAllPads();
    EXPECT_EQ(ReadPadButtons() & 0xFFFF, 1u << 6);
    // The release is checked too, so that a button that stuck after its first read would be
    // noticed.
    ASSERT_TRUE(SDL_SetJoystickVirtualButton(stick, SDL_GAMEPAD_BUTTON_SOUTH, false));
    SDL_PumpEvents();
    VerticalSync(0);
    ReadAllPads();
    EXPECT_EQ(ReadPadButtons() & 0xFFFF, 0u);
}

// The controls editor waits on events with no vertical blank: the pump alone must update the pads.
TEST_F(Pads, EventUpdatesLetThePumpAloneSeeAPress)
{
    SDL_JoystickID id = plug("A");
    SDL_Gamepad *pad = SDL_GetGamepadFromID(id);
    ASSERT_NE(pad, nullptr);
    Quon_PadEventUpdates(true);
    SDL_SetJoystickVirtualButton(SDL_GetJoystickFromID(id), SDL_GAMEPAD_BUTTON_EAST, true);
    SDL_PumpEvents();
    EXPECT_TRUE(SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_EAST));
    // Switched back so the setting does not carry over into another test.
    Quon_PadEventUpdates(false);
}
