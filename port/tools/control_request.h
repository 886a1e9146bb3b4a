#pragma once
// The control server's requests: one JSON object a line, in a strict subset of JSON.
#include <cstdint>

enum ControlCommand { CONTROL_BAD = 0, CONTROL_OBSERVE = 1, CONTROL_STEP = 2 };

struct ControlRequest {
    int command;
    uint64_t tick;    // step only
    uint16_t buttons; // step only: the names' bits ORed
};

// Parses a line without its "\n"; CONTROL_BAD for anything outside the grammar.
int PortControlParse(const char *line, ControlRequest *request);
