#pragma once
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos_error.hh"
#include "platform/machine.hh"

// In-memory stand-ins for the devices, for tests.

// Thrown by FakeKeyboard::wait() when the script of keys has run out, so
// that a test that expects more input than it gave fails instead of hanging.
struct KeyboardExhausted : std::runtime_error {
    KeyboardExhausted() : std::runtime_error("the fake keyboard has no more keys") {}
};

class FakeKeyboard : public Keyboard {
public:
    // Queues each byte of `text` as a single-character key.
    FakeKeyboard& type(std::string_view text);
    FakeKeyboard& press(Key key);
    std::optional<Key> poll() override;
    Key wait() override;
    bool empty() const { return keys_.empty(); }

private:
    std::deque<Key> keys_;
};

class NullDisplay : public Display {
public:
    void present(bool now) override {
        ++presents;
        if (onPresent)
            onPresent();
    }
    bool frameDue() override { return !due || due(); }
    int presents = 0;
    std::function<bool()> due;          // unset: a frame is always due
    std::function<void()> onPresent;  // looks at the screen a frame would show
};

class FakeTone : public Tone {
public:
    void beep(int hertz, double seconds) override { ++beeps; }
    int beeps = 0;
};

class FakePrinter : public Printer {
public:
    int send(uint8_t byte) override;
    void flush() override { takeRoomBytes(); }
    // With takesOnly set: 24 once more bytes were sent than the target took.
    int deliver() override;
    // Throws DosError 24 as deliver() gives it.
    void close() override;

    // Refuses the byte at offset `at` (counted in accepted bytes) with
    // `code`, `times` times in a row (-1: for ever), then accepts again.
    void failAt(size_t at, int code, int times = -1);
    // Refuses the next `times` bytes with `code`, from now on.
    void failNext(int code, int times = -1) { failAt(bytes.size(), code, times); }

    std::string bytes;     // everything accepted, in order
    int refusals = 0;      // how many sends were refused
    // A printer that holds bytes back, before a target that takes this many
    // and then stalls: sends are accepted, only deliver() and close() fail.
    size_t takesOnly = std::string::npos;

    // When set, the printer takes marks and keeps them, each with the
    // count of bytes accepted before it.
    bool takeMarks = false;
    struct Mark {
        size_t at;
        PrintMark::Kind kind;
        int number;
        std::string name;
        std::vector<int> lines;
    };
    std::vector<Mark> marks;
    bool takesMarks() const override { return takeMarks; }
    void mark(const PrintMark& m) override {
        takeRoomBytes();
        marks.push_back({bytes.size(), m.kind, m.number, std::string(m.name),
                         std::vector<int>(m.lines, m.lines + m.lineCount)});
    }
    std::function<void()> onRefusal;  // called at each refusal

    // Offers room of `size` bytes (0, the default: none), as a printer
    // with a buffer does: what is written there joins `bytes` at the next
    // call of any other kind, or at takeRoomBytes(), which offers the room
    // again.
    void offerRoomOf(size_t size);
    void takeRoomBytes();

private:
    std::vector<uint8_t> room_;
    struct Failure { size_t at; int code; int times; };
    std::vector<Failure> failures_;
};

// Drives as a map of files. A drive is mapped when it has been given a
// file or marked with mapDrive(); an unmapped drive behaves as an empty
// drive: reading gives error 53, writing error 71.
class MemoryDrives : public Drives {
public:
    void mapDrive(char drive) { mapped_.insert(Upper(drive)); }
    // Stores a file; `dosName` must carry its drive ("C:QRVOPT").
    void put(std::string_view dosName, std::string bytes);
    bool has(std::string_view dosName) const;
    std::string get(std::string_view dosName) const;
    // Makes every write to `drive` fail with `code` (for example 61, 70).
    void failWrites(char drive, int code) { writeFailures_[Upper(drive)] = code; }

    std::unique_ptr<InputFile> openRead(std::string_view dosName) override;
    std::unique_ptr<OutputFile> create(std::string_view dosName) override;

private:
    static char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
    static std::string Key(std::string_view dosName);

    std::map<std::string, std::string> files_;
    std::set<char> mapped_;
    std::map<char, int> writeFailures_;
};

class FakeClock : public Clock {
public:
    std::string date() override { return dateText; }
    std::string time() override { return timeText; }
    std::string dateText = "03-05-1983";
    std::string timeText = "10:20:30";
};

class FakeSleeper : public Sleeper {
public:
    void sleep(double seconds) override { total += seconds; ++sleeps; }
    double total = 0;
    int sleeps = 0;
};

// Thrown by FakeChainer when a chain succeeds, to unwind the program the
// way the real exec ends it.
struct ProgramChained {
    std::string program;
};

class FakeChainer : public Chainer {
public:
    // Programs that can be started; any other name fails with error 53.
    std::set<std::string> available;
    // When set, every start fails with this error instead.
    int failWith = 0;
    std::vector<std::string> attempts;
    void chain(std::string_view program) override;
};

// A whole machine of fakes.
struct FakeMachine {
    Screen screen;
    FakeKeyboard keyboard;
    NullDisplay display;
    FakeTone tone;
    FakePrinter printer;
    MemoryDrives drives;
    FakeClock clock;
    FakeSleeper sleeper;
    FakeChainer chainer;
    Machine machine{screen, keyboard, display, tone, printer, drives, clock, sleeper, chainer};
};
