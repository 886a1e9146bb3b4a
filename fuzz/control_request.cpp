// The control server's request parser: an accepted line is one of the two requests, and
// the same request written plainly reads back the same.
#include "port/tools/control_request.h"
#include "fuzz/fuzz_support.h"
#include "port/input.h"

#include <cstring>
#include <string>

static const char *const k_buttons[] = {"up", "down", "left", "right", "a", "b", "c", "start", "coin"};

static std::string plain(const ControlRequest &r)
{
    if (r.command == CONTROL_OBSERVE) return "{\"cmd\":\"observe\"}";
    std::string text = "{\"cmd\":\"step\",\"tick\":" + std::to_string(r.tick) + ",\"buttons\":[";
    const char *separator = "";
    for (const char *name : k_buttons) {
        if (!(r.buttons & PortControlButtonMask(name))) continue;
        text += std::string(separator) + "\"" + name + "\"";
        separator = ",";
    }
    return text + "]}";
}

void FuzzSetUp(void) {}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    const char *lines[] = {
        "{\"cmd\":\"observe\"}",
        "{\"cmd\":\"step\",\"tick\":0,\"buttons\":[]}",
        " {\"tick\":18446744073709551615 ,\"buttons\":[\"left\",\"a\",\"coin\"],\"cmd\":\"step\"}\r",
    };
    for (const char *l : lines) seeds.emplace_back(l, l + strlen(l));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The server hands over lines of at most 511 characters with no NUL and no line end.
    if (size > 511 || memchr(data, 0, size) || memchr(data, '\n', size)) return 0;
    std::string line(reinterpret_cast<const char *>(data), size);
    ControlRequest request;
    int command = PortControlParse(line.c_str(), &request);
    FUZZ_CHECK(command == request.command);
    if (command == CONTROL_BAD) return 0;
    FUZZ_CHECK(command == CONTROL_OBSERVE || command == CONTROL_STEP);
    FUZZ_CHECK((request.buttons & ~0x117Fu) == 0);
    ControlRequest again;
    FUZZ_CHECK(PortControlParse(plain(request).c_str(), &again) == command);
    FUZZ_CHECK(again.tick == request.tick && again.buttons == request.buttons);
    return 0;
}
