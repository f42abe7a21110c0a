#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "platform/devices.hh"
#include "platform/screen.hh"

// The two text streams, screen and printer, with BASIC's rules for where
// text lands: a text that does not fit on the rest of a line starts a new
// line first; a line ends by itself when the column reaches the width;
// TAB(n) moves to column n, on a new line when the stream is already past
// it; a number prints as sign position, digits and one trailing space.
// Columns count from 1; column() is the number of printable characters
// sent since the line began (0 at the start of a line).

// The screen: 80 columns; the print position is the screen's cursor. A new
// line on row 24 scrolls rows 1 to 24 up by one.
class ScreenStream {
public:
    static constexpr int Width = 80;
    static constexpr int ScrollBottom = 24;

    explicit ScreenStream(Screen& screen) : screen_(screen) {}

    // Places the print position (and the cursor) at a row and column.
    void locate(int row, int col) {
        screen_.setCursor(row, col);
        col_ = screen_.cursorCol() - 1;
    }
    void print(std::string_view text);
    // What locate(row, 1), tab(at), print(text) and tab(end + 1) do when
    // all of it stays on the row (the text within columns 1 to `end`, end
    // below Width): blanks up to the text and after it up to `end`, in the
    // current colours, written in one step.
    void printPadded(int row, std::string_view text, int at, int end) {
        PaddedRow shape{row, at, static_cast<int>(text.size()), end, MakeAttr(fg_, bg_)};
        // A listing shows a message like this for every line it prints,
        // mostly of one shape. While nothing has changed the screen since
        // the last one (the print position moves only with the cursor), its
        // blanks, the cursor and the print position are as this one would
        // leave them: only the text is written.
        if (shape == padded_ && paddedGeneration_ == screen_.generation())
            screen_.putText(row, at, text, shape.attr);
        else
            printPaddedRow(shape, text);
        paddedGeneration_ = screen_.generation();
    }
    void newLine();
    void tab(int n);
    void printNumber(double v);
    // Sets the colours of what is written next; fg 16-31 blink.
    void color(int fg) { fg_ = fg; }
    void color(int fg, int bg) { fg_ = fg, bg_ = bg; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }

    int row() const { return screen_.cursorRow(); }
    int column() const { return col_; }
    Screen& screen() { return screen_; }

private:
    // Characters that fit on the rest of the row; a full row ends the line.
    void putRun(std::string_view text);

    // Where printPadded put its last text (row 0: nothing yet), and the
    // screen's generation once it had.
    struct PaddedRow {
        int row = 0, at = 0, size = 0, end = 0;
        uint8_t attr = 0;
        bool operator==(const PaddedRow&) const = default;
    };
    // printPadded in full: the run from column 1 to the end.
    [[gnu::noinline]] void printPaddedRow(const PaddedRow& shape, std::string_view text);

    Screen& screen_;
    int col_ = 0;
    int fg_ = 7;
    int bg_ = 0;
    PaddedRow padded_;
    uint64_t paddedGeneration_ = 0;
};

// The column (from 0) that TAB(n) moves the print position to on a line
// `width` columns wide: column n, wrapped to the line.
inline int TabColumn(int n, int width) {
    int t = n < 1 ? 0 : n - 1;
    return t >= width ? t % width : t;
}

// LPT1:. A new line is CR LF; codes below 32 are sent but do not move the
// column. A byte the printer refuses throws DosError with its status (24,
// 25 or 27); the column then stays where it was.
class PrinterStream {
public:
    static constexpr int NoBreak = 255;

    explicit PrinterStream(Printer& printer) : printer_(printer) {}

    void print(std::string_view text);
    // newLine and tab are inline while the printer has room: a listing
    // uses both on every line.
    void newLine() {
        if (uint8_t* to = printer_.roomFor(2)) {
            to[0] = '\r', to[1] = '\n';
            col_ = 0;
            return;
        }
        newLineWithoutRoom();
    }
    void tab(int n) {
        int t = TabColumn(n, width_);
        if (t < col_)
            newLine();
        int k = t - col_;
        if (k <= 0)
            return;
        if (uint8_t* to = printer_.roomFor(k)) {
            col_ = t;
            std::memset(to, ' ', k);
        } else {
            blanksWithoutRoom(k);
        }
    }
    // print(text), and at each of the offsets `stops` of the text
    // (ascending, up to its size) a call of at(i), i the stop's index,
    // between the bytes before and those after it: for marks beside the
    // bytes, which are the same as print's.
    void print(std::string_view text, const size_t* stops, size_t stopCount,
               const std::function<void(size_t)>& at);
    void printNumber(double v);
    // 255 means no automatic line end. A width of 0 or above 255 (which the
    // options allow) is taken as 255 too: there is no sensible break for it.
    void setWidth(int w);
    int width() const { return width_; }
    int column() const { return col_; }
    // For a writer that fills the printer's room itself with whole lines,
    // which leave the column as they found it, at the start of a line.
    Printer& device() { return printer_; }
    // One byte as it is, with the printer's status checked.
    void send(uint8_t byte);

private:
    // Sends bytes that stay on the current line as one block, `printable`
    // of them of code 32 and above. The column counts the printable bytes
    // the printer took, also when it refuses one. This is the way for a
    // block the printer has no room for: print, tab and newLine copy into
    // the room themselves, and keep this out of their way.
    [[gnu::noinline]] void sendRun(std::string_view bytes, int printable);
    // A text that reaches the end of the line: it may start a new line
    // first, and goes out in runs after each of which the line ends.
    [[gnu::noinline]] void printFilling(std::string_view text);
    void newLineWithoutRoom();
    // `k` blanks through sendRun.
    [[gnu::noinline]] void blanksWithoutRoom(int k);
    // The printer took `accepted` and refused the next byte with `status`.
    [[noreturn, gnu::noinline]] void refused(std::string_view accepted, int status);

    Printer& printer_;
    int width_ = 80;
    int col_ = 0;
};
