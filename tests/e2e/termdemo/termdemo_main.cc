// A small program on the terminal front end for the end-to-end tests: draws a
// frame in box characters and shows the DOS code of every key pressed. Two
// ESC in a row end it. With --poll N it first polls the keyboard N times
// while writing to the screen, as a long listing does, and shows how long
// that took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_error.hh"
#include "platform/screen.hh"
#include "platform/terminal_ui.hh"

namespace {

// Puts one byte in one cell, so strings passed here hold single-byte DOS codes, not UTF-8. Nothing
// wraps or clips here: the caller keeps col plus the length within the row.
void Text(Screen& s, int row, int col, const std::string& text, uint8_t attr = NormalAttr) {
    for (size_t i = 0; i < text.size(); ++i)
        s.put(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

void DrawFrame(Screen& s) {
    const uint8_t attr = MakeAttr(15, 1);
    // 1 + 58 + 1 cells make the frame 60 wide; the side rows must add up to the same.
    Text(s, 1, 1, "\xC9" + std::string(58, '\xCD') + "\xBB", attr);
    for (int r = 2; r <= 4; ++r)
        Text(s, r, 1, "\xBA" + std::string(58, ' ') + "\xBA", attr);
    Text(s, 5, 1, "\xC8" + std::string(58, '\xCD') + "\xBC", attr);
    Text(s, 2, 3, "Terminal demo", attr);
    Text(s, 3, 3, "Glyphs: \x11\x10\x18\x19\xDB\xB0\xB1\xB2\xC4\xB3\x01\x7F\x82\xE1\xE3", attr);
    Text(s, 4, 3, "ESC twice ends", attr);
    Text(s, 9, 1, "INVERSE", MakeAttr(0, 7));
    // The 16 added to the foreground colour 14 asks for blinking.
    Text(s, 9, 10, "BLINK", MakeAttr(14 + 16, 0));
    Text(s, 9, 17, "UNDERLINED", MakeAttr(1, 0));
}

// An extended key gives "0 " and its scan code, as in "0 72" for Up; any other key gives its
// character code alone, as in "27" for ESC.
std::string Code(Key k) {
    return k.isExtended() ? "0 " + std::to_string(k.scan) : std::to_string(k.ch);
}

}  // namespace

int main(int argc, char** argv) {
    long polls = 0;
    // Without a number atol gives 0, and the polling is skipped.
    if (argc == 3 && std::strcmp(argv[1], "--poll") == 0)
        polls = std::atol(argv[2]);
    Screen screen;
    try {
        // Declared after screen and inside the try, so ui is destroyed before screen, and before a
        // handler below writes its message.
        TerminalUI ui(screen);
        screen.clear();
        DrawFrame(screen);
        if (polls > 0) {
            auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < polls; ++i) {
                Text(screen, 11, 1, "Line " + std::to_string(i));
                ui.poll();
            }
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                           .count();
            char line[80];
            std::snprintf(line, sizeof line, "Polled %ld times in %.3f s (%.0f ns each)",
                          polls, s, s * 1e9 / static_cast<double>(polls));
            Text(screen, 11, 1, line + std::string(20, ' '));
        }
        screen.setCursor(12, 5);
        screen.setCursorVisible(true);
        std::string log;
        bool lastWasEsc = false;
        for (int count = 1;; ++count) {
            Key k = ui.wait();
            if (k == Key::extended(82))
                screen.setCursorShape(screen.cursorShape() == CursorShape::Block
                                          ? CursorShape::Underline
                                          : CursorShape::Block);
            // The trailing blanks wipe what a longer code left, as when "8" follows "0 117".
            Text(screen, 7, 1, "Key #" + std::to_string(count) + ": " + Code(k) + "       ");
            log += (log.empty() ? "" : ",") + Code(k);
            // Only the last 70 characters are shown, so with "Keys: " the row ends at column 76.
            Text(screen, 8, 1, "Keys: " + log.substr(log.size() > 70 ? log.size() - 70 : 0));
            // Tested after drawing, so the closing ESC is logged too. ESC, Enter, ESC does not end
            // the loop, since Enter resets lastWasEsc.
            if (k == Key::character(27) && lastWasEsc)
                break;
            lastWasEsc = k == Key::character(27);
        }
        Text(screen, 13, 1, "Bye");
        return 0;
    } catch (const ProgramExit& e) {
        return e.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "termdemo: %s\n", e.what());
        return 1;
    }
}
