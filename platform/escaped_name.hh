#pragma once

#include <string>
#include <string_view>

// A name as a line of text shows it: control bytes (C0, DEL and the UTF-8
// form of C1 controls such as U+009B, CSI) and bytes that are no UTF-8
// character written as C escapes, as `ls -b` does, so that a name holding a
// newline or a terminal's escape sequence is one line and nothing more.
// Valid UTF-8 is kept. Messages keep the backslash of DOS names; a listing
// of names (--dir) escapes it too, so that every escape reads one way.
enum class Backslash { Kept, Escaped };
std::string EscapedName(std::string_view name, Backslash backslash = Backslash::Kept);
