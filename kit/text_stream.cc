#include "kit/text_stream.hh"

#include "kit/basic_number.hh"
#include "platform/dos_error.hh"

void ScreenStream::locate(int row, int col) {
    screen_.setCursor(row, col);
    col_ = screen_.cursorCol() - 1;
}

void ScreenStream::putChar(uint8_t ch) {
    screen_.put(screen_.cursorRow(), col_ + 1, ch, MakeAttr(fg_, bg_));
    ++col_;
    if (col_ >= Width)
        newLine();
    else
        screen_.setCursor(screen_.cursorRow(), col_ + 1);
}

void ScreenStream::print(std::string_view text) {
    if (static_cast<int>(text.size()) > Width - col_ && col_ != 0)
        newLine();
    for (char c : text)
        putChar(static_cast<uint8_t>(c));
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
    int t = (n < 1 ? 0 : n - 1) % Width;
    if (t < col_)
        newLine();
    while (col_ < t)
        putChar(' ');
}

void ScreenStream::printNumber(double v) { print(NumberText(v) + " "); }

void PrinterStream::setWidth(int w) { width_ = (w <= 0 || w > NoBreak) ? NoBreak : w; }

void PrinterStream::send(uint8_t byte) {
    if (int status = printer_.send(byte))
        throw DosError(status, "LPT1:");
}

void PrinterStream::print(std::string_view text) {
    if (width_ != NoBreak && static_cast<int>(text.size()) > width_ - col_ && col_ != 0)
        newLine();
    for (char c : text) {
        auto b = static_cast<uint8_t>(c);
        send(b);
        if (b >= 32) {
            ++col_;
            if (width_ != NoBreak && col_ >= width_)
                newLine();
        }
    }
}

void PrinterStream::newLine() {
    send(13);
    col_ = 0;
    send(10);
}

void PrinterStream::tab(int n) {
    int t = (n < 1 ? 0 : n - 1) % width_;
    if (t < col_)
        newLine();
    while (col_ < t) {
        send(' ');
        ++col_;
    }
}

void PrinterStream::printNumber(double v) { print(NumberText(v) + " "); }
