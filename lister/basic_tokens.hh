#pragma once
#include <cstdint>

// The keywords of GW-BASIC's tokenized program text.

namespace token {
constexpr uint8_t Data = 0x84;
constexpr uint8_t Rem = 0x8F;
constexpr uint8_t Else = 0xA1;
constexpr uint8_t While = 0xB1;
constexpr uint8_t Apostrophe = 0xD9;
constexpr uint8_t Plus = 0xE9;
// Introduce a second byte that picks the keyword.
constexpr uint8_t PrefixFD = 0xFD;
constexpr uint8_t PrefixFE = 0xFE;
constexpr uint8_t PrefixFF = 0xFF;
}  // namespace token

// The keyword a one-byte token (0x81 up) stands for, as LIST spells it;
// nullptr for a byte that is no keyword of the dialect (0xFD to 0xFF are
// prefixes, never keywords by themselves).
const char* KeywordOfToken(uint8_t token);
// The keyword of a two-byte token: `prefix` 0xFD, 0xFE or 0xFF and the byte
// behind it; nullptr when the pair names none.
const char* KeywordOfPrefixedToken(uint8_t prefix, uint8_t token);
