#pragma once
// The control server's replies: the error line and the state line built from player 1's record.
#include <cstddef>
#include <cstdint>

struct PlayerRecord;
struct PieceShapes;

constexpr size_t CONTROL_REPLY_SIZE = 768;

// Each returns the length of the line written into out (CONTROL_REPLY_SIZE bytes).
int PortControlErrorReply(char *out, const char *error, uint64_t tick);
int PortControlStateReply(char *out, uint64_t tick, const PlayerRecord *player, uint8_t attract,
                          const PieceShapes *shapes);
// "menu", "ready", "finished", "entry", "active", "locking" or "clear".
const char *PortControlPhase(const PlayerRecord *player, uint8_t attract);
