#pragma once
// A path or text as one word of a shell command line, whatever it holds:
// the build folder and TMPDIR may have blanks or quotes in their names.
#include <filesystem>
#include <string>

inline std::string ShellWord(const std::string& text) {
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

inline std::string ShellWord(const std::filesystem::path& path) { return ShellWord(path.string()); }
inline std::string ShellWord(const char* text) { return ShellWord(std::string(text)); }
