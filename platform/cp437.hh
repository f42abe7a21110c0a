#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Code page 437, the character set of the PC screen. Every code has a
// glyph: 1-31 and 127 are drawn as the PC draws them (smileys, arrows,
// triangles), 0 and 255 as blanks.

// The Unicode character drawn for a code.
char32_t Cp437ToUnicode(uint8_t code);

// The code whose glyph is `ch`, if any. ASCII maps to itself, including the
// control characters; other glyphs to their code.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Appends `ch` encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

// Code page 437 bytes as UTF-8 text, each byte drawn as its glyph.
std::string Cp437ToUtf8(std::string_view bytes);
