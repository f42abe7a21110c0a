#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.hh"
#include "platform/key.hh"

class Screen;

// The devices of the emulated PC. Each has one real implementation on the
// host and an in-memory fake for tests (fakes.hh). Failures are reported by
// throwing DosError with the DOS error number, except where noted.

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // The next key if one is waiting; never blocks.
    virtual std::optional<Key> poll() = 0;
    // Blocks until a key arrives; the display is brought up to date first.
    virtual Key wait() = 0;
};

// Shows the screen buffer to the user.
class Display {
public:
    virtual ~Display() = default;
    // Brings the view up to date with the screen buffer: at once when `now`,
    // otherwise at most a few dozen times a second.
    virtual void present(bool now) = 0;
    // True when present(false) would draw now: what is only there to be
    // seen, such as the progress of long work, need not be written before.
    virtual bool frameDue() { return true; }
};

class Tone {
public:
    virtual ~Tone() = default;
    virtual void beep(int hertz, double seconds) = 0;
};

// What a program says it is printing, beside the bytes: a page printer
// makes an outline, anchors and links of it; a byte printer ignores it.
// A mark applies from the next byte sent on.
struct PrintMark {
    enum Kind : uint8_t {
        Program,         // a program's listing begins: `name`
        Title,           // the program's title: `name`
        ListedLines,     // the lines the program's listing will print: `lines`
        Line,            // a printed BASIC line begins: `number`
        ReferenceStart,  // a reference to line `number` begins
        ReferenceEnd,
        CrossReference,  // the program's cross-reference begins
    };
    PrintMark(Kind k, int n = 0, std::string_view s = {}, const int* l = nullptr, size_t count = 0)
        : kind(k), number(n), name(s), lines(l), lineCount(count) {}
    Kind kind;
    int number;
    std::string_view name;
    // Ascending; a view for the time of the call.
    const int* lines;
    size_t lineCount;
};

// LPT1:. Bytes go one by one; each returns the printer's status.
class Printer {
public:
    virtual ~Printer() = default;
    // Whether marks mean anything to this printer: a program that prints to
    // one that takes none need not work them out.
    virtual bool takesMarks() const { return false; }
    // A printer that offers room (see offerRoom) takes the bytes in it
    // before it acts on the mark.
    virtual void mark(const PrintMark&) {}
    // 0 when the byte was accepted, otherwise the DOS error number:
    // 24 device time-out, 25 device fault, 27 out of paper.
    virtual int send(uint8_t byte) = 0;
    // Sends `count` bytes in order, exactly as that many send() calls would,
    // and stops at the first byte refused. `accepted` tells how many were
    // taken; the result is the status of the refused byte, or 0. A block
    // that fits the room the printer offers (see offerRoom) is copied there
    // at once, without a call: a listing sends several short runs per line.
    int sendBlock(const uint8_t* bytes, size_t count, size_t& accepted) {
        if (uint8_t* to = roomFor(count)) {
            std::memcpy(to, bytes, count);
            accepted = count;
            return 0;
        }
        return sendBlockWithoutRoom(bytes, count, accepted);
    }
    // Where the caller writes a block of `count` bytes itself, taken at once
    // as sendBlock would take it; null when the room offered is too small
    // and the block has to go through sendBlock.
    uint8_t* roomFor(size_t count) {
        // Strictly less, so that a printer offering no room (both ends
        // null) is never written to.
        if (count < static_cast<size_t>(roomEnd_ - room_)) {
            uint8_t* to = room_;
            room_ += count;
            return to;
        }
        return nullptr;
    }
    // The whole room offered, for a caller that writes first and counts
    // after: filled(n) then takes the first n bytes written there, as
    // sendBlock would take them, n below roomSize(). Null and 0 when the
    // printer offers none.
    uint8_t* roomStart() const { return room_; }
    size_t roomSize() const { return static_cast<size_t>(roomEnd_ - room_); }
    void filled(size_t n) { room_ += n; }
    // Pushes everything accepted so far to the target.
    virtual void flush() = 0;
    // Pushes everything accepted so far and waits until the target has
    // taken it: 0, or the status of the failure (as send() gives it).
    virtual int deliver() {
        flush();
        return 0;
    }
    // Finishes the output for good (a PDF is written out): called when the
    // program ends by any way or chains to another, and by a program that
    // must know its printout arrived; later calls do nothing. Throws
    // DosError when the printout could not be delivered.
    virtual void close() { flush(); }

protected:
    // A block that does not fit the room offered; by default byte by byte.
    virtual int sendBlockWithoutRoom(const uint8_t* bytes, size_t count, size_t& accepted) {
        for (accepted = 0; accepted < count; ++accepted)
            if (int status = send(bytes[accepted]))
                return status;
        return 0;
    }
    // A printer that gathers bytes in a buffer offers its free part, from
    // `from` up to `to`, for sendBlock to fill; room() then tells where the
    // filled part ends. No room (the default) sends every block through
    // sendBlockWithoutRoom.
    void offerRoom(uint8_t* from, uint8_t* to) { room_ = from, roomEnd_ = to; }
    uint8_t* room() const { return room_; }

private:
    uint8_t* room_ = nullptr;
    uint8_t* roomEnd_ = nullptr;
};

// A file opened for reading: bytes, in order.
class InputFile {
public:
    virtual ~InputFile() = default;
    // The next byte (0-255), or -1 at the end of the file.
    virtual int get() = 0;
    // The next byte without taking it, or -1.
    virtual int peek() = 0;
    // The bytes at hand from the current position on, without taking them;
    // empty only at the end of the file. take(n) then takes the first n of
    // them. A file read through a buffer offers the rest of its buffer, so
    // that a reader can take a line at a time; the default offers one byte.
    // The bytes offered stay where they are after a take, until the file
    // is read again (get, peek or ahead).
    virtual std::string_view ahead() {
        int b = peek();
        if (b < 0)
            return {};
        aheadByte_ = static_cast<char>(b);
        return {&aheadByte_, 1};
    }
    virtual void take(size_t n) {
        while (n-- > 0)
            get();
    }
    // Whether the file gives its bytes once only (a pipe, a FIFO, a
    // device): opened again, it would not start from the beginning.
    virtual bool readOnce() const { return false; }
    // ahead() and take(n), without a call while the file offers bytes
    // (offerBytes): a listing looks ahead and takes for every line it reads.
    std::string_view aheadAtHand() {
        if (at_ != end_)
            return {at_, static_cast<size_t>(end_ - at_)};
        return ahead();
    }
    void takeAtHand(size_t n) {
        if (offers_)
            at_ += n;
        else
            take(n);
    }

protected:
    // A file read through a buffer offers the part of it not yet taken,
    // from `from` up to `to`, and keeps it as its position from then on:
    // its get, peek, ahead and take go by it and move it, and taking n
    // bytes moves its start by n.
    void offerBytes(const char* from, const char* to) { at_ = from, end_ = to, offers_ = true; }
    const char* offeredAt() const { return at_; }
    const char* offeredEnd() const { return end_; }

private:
    char aheadByte_ = 0;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    bool offers_ = false;
};

// A file being written. Nothing is visible under the file's name until
// commit(), which replaces any old file in one step; a file destroyed
// without commit() leaves the old one as it was.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void commit() = 0;
};

// Drives A: to D:. Names are DOS names such as "A:QRVOPT" or "PROG.BAS"
// (no drive means A:).
class Drives {
public:
    virtual ~Drives() = default;
    virtual std::unique_ptr<InputFile> openRead(std::string_view dosName) = 0;
    virtual std::unique_ptr<OutputFile> create(std::string_view dosName) = 0;
    // openRead's file, or null where openRead gives 53 (file not found):
    // for a search that expects to miss, where a throw costs a short run
    // more than its listing.
    virtual std::unique_ptr<InputFile> openIfPresent(std::string_view dosName) {
        try {
            return openRead(dosName);
        } catch (const DosError& e) {
            if (e.code() != dos::FileNotFound)
                throw;
            return nullptr;
        }
    }
};

class Clock {
public:
    virtual ~Clock() = default;
    // "mm-dd-yyyy"
    virtual std::string date() = 0;
    // "hh:mm:ss"
    virtual std::string time() = 0;
};

// Real time passing, for the kit's pauses.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep(double seconds) = 0;
};

// Program chaining: ends the running program and starts another by name
// ("QRVMAIL", "B:QRVMAIL", "qrvlist") in its place. Does not return when the
// start succeeds; throws DosError (53 when the program file is missing,
// another number for any other failure) when it cannot be done.
class Chainer {
public:
    virtual ~Chainer() = default;
    virtual void chain(std::string_view program) = 0;
};
