#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kit/text_stream.hh"

// The printed letter: a page of lines, each sent with CR LF.

// "March 05, 1983" from a system date "03-05-1983". A month outside 1 to
// 12 raises DosError 9 (subscript out of range), as the month table would.
std::string LetterDate(std::string_view systemDate);

// The lines of the letter from top to bottom, without their line ends.
// `formValue` is the kit's form block (1 name, 2 to 4 address lines).
std::vector<std::string> LetterLines(const std::array<std::string, 16>& formValue,
                                     const std::string& date, const std::string& formFeed);

// Sends the lines, everything before the last line delivered before it. A
// time-out on the last line (the second form feed) is let pass: the page is
// out by then; any other refusal is thrown on.
void PrintLetter(Printer& printer, const std::vector<std::string>& lines);
