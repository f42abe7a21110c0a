#include "kit/text_stream.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "kit/basic_number.hh"
#include "platform/control_bytes.hh"
#include "platform/dos_error.hh"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
bool IsControl(char c) { return static_cast<uint8_t>(c) < 32; }

// Characters of code 32 and above, the ones that move the column.
int PrintableCount(std::string_view bytes) {
    return static_cast<int>(bytes.size() - std::count_if(bytes.begin(), bytes.end(), IsControl));
}

// Copies the bytes of one word, sizeof(Word) of them; nonzero exactly when
// any of them is below 32. Subtracting 32 from every byte turns on the top
// bit of the lowest byte below 32, which had it off; in a word without one
// nothing borrows, and a byte that keeps its top bit on (160 and above) had
// it on before.
template <class Word>
Word CopyWord(const char* from, uint8_t* to) {
    constexpr Word Ones = static_cast<Word>(~Word{0}) / 255;
    Word w;
    std::memcpy(&w, from, sizeof w);
    std::memcpy(to, &w, sizeof w);
    return (w - 32 * Ones) & ~w & 128 * Ones;
}

// Copies `text` to `to` and counts its printable bytes. The short texts of
// a listing seldom hold a control code, so they go as words that are only
// tested for one, the last word overlapping the one before rather than a
// tail byte by byte; a text that holds one is counted again.
int CopyCountingPrintable(std::string_view text, uint8_t* to) {
    const char* from = text.data();
    size_t n = text.size();
    if (n < 4) {
        int printable = 0;
        for (size_t i = 0; i < n; ++i) {
            to[i] = static_cast<uint8_t>(from[i]);
            printable += !IsControl(from[i]);
        }
        return printable;
    }
    uint64_t controls;
    if (n < 8) {
        controls = CopyWord<uint32_t>(from, to) | CopyWord<uint32_t>(from + n - 4, to + n - 4);
#if defined(__SSE2__)
    } else if (n >= 16) {
        // The same in blocks of 16 (SSE2: every x86-64).
        controls = 0;
        auto copyBlock = [&](size_t i) {
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), b);
            controls |= ControlBits(b);
        };
        copyBlock(n - 16);
        for (size_t i = 0; i + 16 < n; i += 16)
            copyBlock(i);
#endif
    } else {
        controls = CopyWord<uint64_t>(from + n - 8, to + n - 8);
        for (size_t i = 0; i + 8 < n; i += 8)
            controls |= CopyWord<uint64_t>(from + i, to + i);
    }
    return controls == 0 ? static_cast<int>(n) : PrintableCount(text);
}

constexpr auto SpaceBlock = [] {
    std::array<char, 256> a{};
    a.fill(' ');
    return a;
}();

// `n` spaces, n below 256.
std::string_view Spaces(int n) { return {SpaceBlock.data(), static_cast<size_t>(n)}; }
}  // namespace

void ScreenStream::putRun(std::string_view text) {
    screen_.putText(screen_.cursorRow(), col_ + 1, text, MakeAttr(fg_, bg_));
    col_ += static_cast<int>(text.size());
    if (col_ >= Width)
        newLine();
    else
        screen_.setCursor(screen_.cursorRow(), col_ + 1);
}

void ScreenStream::print(std::string_view text) {
    if (static_cast<int>(text.size()) > Width - col_ && col_ != 0)
        newLine();
    // In runs that fill the row at most; a full row goes on on the next.
    while (!text.empty()) {
        size_t n = std::min(text.size(), static_cast<size_t>(Width - col_));
        putRun(text.substr(0, n));
        text.remove_prefix(n);
    }
}

void ScreenStream::printPaddedRow(const PaddedRow& shape, std::string_view text) {
    char run[Width];
    std::memset(run, ' ', sizeof run);
    std::memcpy(run + shape.at - 1, text.data(), text.size());
    screen_.putText(shape.row, 1, std::string_view(run, static_cast<size_t>(shape.end)),
                    shape.attr);
    col_ = shape.end;
    screen_.setCursor(shape.row, shape.end + 1);
    padded_ = shape;
}

void ScreenStream::newLine() {
    int row = screen_.cursorRow();
    if (row >= ScrollBottom) {
        screen_.scrollUp(1, ScrollBottom);
        row = ScrollBottom;
    } else {
        ++row;
    }
    col_ = 0;
    screen_.setCursor(row, 1);
}

void ScreenStream::tab(int n) {
    int t = TabColumn(n, Width);
    if (t < col_)
        newLine();
    if (col_ < t)
        putRun(Spaces(t - col_));
}

void ScreenStream::printNumber(double v) { print(NumberText(v) + " "); }

void PrinterStream::setWidth(int w) { width_ = (w <= 0 || w > NoBreak) ? NoBreak : w; }

void PrinterStream::send(uint8_t byte) {
    if (int status = printer_.send(byte))
        throw DosError(status, "LPT1:");
}

void PrinterStream::sendRun(std::string_view bytes, int printable) {
    size_t accepted = 0;
    // A printer that answers 0 took every byte.
    if (int status = printer_.sendBlock(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), accepted))
        refused(bytes.substr(0, accepted), status);
    col_ += printable;
}

void PrinterStream::refused(std::string_view accepted, int status) {
    col_ += PrintableCount(accepted);
    throw DosError(status, "LPT1:");
}

void PrinterStream::print(std::string_view text) {
    // The usual case, a text that stays on the line, kept apart from the
    // rest: it goes straight into the printer's room, counted on the way.
    if (width_ == NoBreak || static_cast<int>(text.size()) < width_ - col_) {
        if (uint8_t* to = printer_.roomFor(text.size()))
            col_ += CopyCountingPrintable(text, to);
        else
            sendRun(text, PrintableCount(text));
        return;
    }
    printFilling(text);
}

void PrinterStream::printFilling(std::string_view text) {
    if (static_cast<int>(text.size()) > width_ - col_ && col_ != 0)
        newLine();
    if (static_cast<int>(text.size()) < width_ - col_) {
        print(text);  // on the new line, where it stays
        return;
    }
    // The text fills the line: it goes out in runs, each ending with the
    // character that fills the line, after which the line ends by itself.
    while (!text.empty()) {
        int room = width_ - col_, printable = 0;
        size_t n = 0;
        while (n < text.size() && printable < room)
            printable += static_cast<uint8_t>(text[n++]) >= 32;
        sendRun(text.substr(0, n), printable);
        text.remove_prefix(n);
        if (printable == room)
            newLine();
    }
}

void PrinterStream::print(std::string_view text, const size_t* stops, size_t stopCount,
                          const std::function<void(size_t)>& at) {
    size_t next = 0;
    // Sends text[from, to) as print would send it in one run.
    auto run = [&](size_t from, size_t to) {
        for (; next < stopCount && stops[next] <= to; ++next) {
            if (stops[next] < from)
                continue;
            sendRun(text.substr(from, stops[next] - from),
                    PrintableCount(text.substr(from, stops[next] - from)));
            from = stops[next];
            at(next);
        }
        sendRun(text.substr(from, to - from), PrintableCount(text.substr(from, to - from)));
    };
    // The runs and line ends of print and printFilling.
    int size = static_cast<int>(text.size());
    if (width_ != NoBreak && size >= width_ - col_) {
        if (size > width_ - col_ && col_ != 0)
            newLine();
    }
    if (width_ == NoBreak || size < width_ - col_) {
        run(0, text.size());
        return;
    }
    for (size_t pos = 0; pos < text.size();) {
        int room = width_ - col_, printable = 0;
        size_t n = pos;
        while (n < text.size() && printable < room)
            printable += static_cast<uint8_t>(text[n++]) >= 32;
        run(pos, n);
        pos = n;
        if (printable == room)
            newLine();
    }
}

void PrinterStream::newLineWithoutRoom() {
    static constexpr uint8_t CrLf[] = {13, 10};
    size_t accepted = 0;
    int status = printer_.sendBlock(CrLf, 2, accepted);
    if (accepted > 0)
        col_ = 0;
    if (status)
        throw DosError(status, "LPT1:");
}

void PrinterStream::blanksWithoutRoom(int k) { sendRun(Spaces(k), k); }

void PrinterStream::printNumber(double v) {
    // Page numbers: whole, of a few digits, and exact as a float. Their
    // text is NumberText's, made without its strings.
    if (v >= 1 && v < 1e7 && v == std::floor(v)) {
        char text[10];
        char* end = text + sizeof text;
        char* at = end;
        *--at = ' ';
        for (long n = static_cast<long>(v); n > 0; n /= 10)
            *--at = static_cast<char>('0' + n % 10);
        *--at = ' ';
        print(std::string_view(at, static_cast<size_t>(end - at)));
        return;
    }
    print(NumberText(v) + " ");
}
