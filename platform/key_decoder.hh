#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/key.hh"

// Turns the bytes a terminal sends into DOS keys: escape sequences of
// xterm, rxvt and the Linux console from a table, control characters,
// and UTF-8 characters that code page 437 has. The decoder never waits by
// itself: the caller feeds bytes as they come and calls
// KeyDecoderTimeout when no byte followed for a short while, which turns
// a pending lone ESC into the ESC key.
struct KeyDecoder {
    // Bytes of an escape sequence or UTF-8 character not yet complete.
    std::string pending;
};

// Feeds one byte; complete keys are appended to `out`.
void FeedKeyByte(KeyDecoder& decoder, uint8_t byte, std::vector<Key>& out);

// No further byte came: a lone ESC becomes the ESC key (ESC + "O" the
// Alt-O key); any other incomplete sequence is dropped.
void KeyDecoderTimeout(KeyDecoder& decoder, std::vector<Key>& out);

// True while bytes are held back waiting for the rest of a sequence.
inline bool KeyDecoderWaiting(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

// The time to wait for the rest of an escape sequence before taking ESC
// as a key of its own, in milliseconds.
constexpr int EscapeTimeoutMs = 30;
