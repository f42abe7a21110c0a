// Random and mutated key streams through the dialogues of both programs,
// on a machine of fakes whose printer and drives fail now and then. Each
// run must end by one of the programs' own ways out, with its screen to
// show for it, and must wait for keys where a user would be asked.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fuzz_support.hh"
#include "letter/letter.hh"
#include "lister/lister.hh"
#include "lister/lister_context.hh"
#include "lister/options.hh"
#include "platform/fakes.hh"
#include "platform/memory_file.hh"

namespace {

std::vector<Key> Typed(std::string_view text) {
    std::vector<Key> keys;
    for (char c : text)
        keys.push_back(Key::character(static_cast<uint8_t>(c)));
    return keys;
}

// Something a user might type or press next.
std::vector<Key> RandomKeys(fuzz::Rng& rng) {
    static const char* const Answers[] = {
        "", "Y", "N", "y", "n", "C", "A", "B", "D", "E", "C:", "a:", "LOAN", "TABLES", "MENU",
        "NOPE", "loan.bas", "EMPTY", "BINARY", "TOKENS", "LONG", "SUB\\X", "..\\X", "99", "1",
        "2", "4", "5", "9", "10", "0", "00", "65529", "65535", "65536", "99999", "-1", "+5",
        "12.5", "&H10", "&HFFFF", "1E3", "1E39", "1D-3", ".TXT", ".", "ON", "OFF", "YES", " ",
        "027015", "999999999999999", "300", "301", "25", "26"};
    static const Key Editing[] = {keys::Left,  keys::Right,    keys::Ins,   keys::Del,
                                  keys::Tab,   keys::ShiftTab, keys::CtrlEnd, keys::Home,
                                  keys::Backspace, keys::Esc,  keys::PgUp,  keys::PgDn,
                                  keys::Down};
    std::vector<Key> k;
    double r = std::uniform_real_distribution<double>(0, 1)(rng.engine);
    if (r < 0.30) {
        k = Typed(rng.pick(Answers));
        k.push_back(keys::Enter);
    } else if (r < 0.40) {
        std::string s;
        for (long n = rng.between(1, 90); n > 0; --n)
            s += static_cast<char>(rng.chance(0.5) ? rng.between('0', '9') : rng.between(32, 126));
        k = Typed(s);
        if (rng.chance(0.7))
            k.push_back(keys::Enter);
    } else if (r < 0.55) {
        k.push_back(keys::Enter);
    } else if (r < 0.67) {
        k.push_back(rng.pick(Editing));
    } else if (r < 0.71) {
        k.push_back(keys::End);
        if (rng.chance(0.3))
            k.push_back(keys::End);
    } else if (r < 0.76) {
        static const Key Back[] = {keys::Up, keys::CtrlX, Key::character('+'), Key::character('?')};
        k.push_back(rng.pick(Back));
    } else if (r < 0.82) {
        // F-keys, any extended key (scan 0 is Ctrl-Break), Alt keys.
        k.push_back(rng.chance(0.5) ? keys::F(static_cast<int>(rng.between(1, 10)))
                                    : Key::extended(static_cast<uint8_t>(rng.between(0, 255))));
    } else if (r < 0.92) {
        k.push_back(Key::character(static_cast<uint8_t>(rng.between(1, 255))));
    } else if (r < 0.995) {
        // A key held down.
        std::vector<Key> one = RandomKeys(rng);
        if (!one.empty() && one[0] != keys::CtrlC)
            k.assign(static_cast<size_t>(rng.between(2, 300)), one[0]);
    } else {
        k.push_back(keys::CtrlC);
    }
    return k;
}

// The keys of a few whole sessions, for mutated runs.
std::vector<Key> Session(fuzz::Rng& rng, bool letter) {
    static const char* const Lister[] = {
        "\r\rC\rLOAN\r\r\r\r",
        "\r\rC\rLOAN\r100\r200\rTABLES\r\r\rMENU\r\r\r99\r",
        "\rY\r5\r132\r7\r9\r8\r0\r4\rY\r\rN\rC\rTABLES\r\r\r\r",
        "\rY\r1\r.TXT\r2\r10\r3\r500\r9\r027015\r\r\rA\rBINARY\r\r\rTOKENS\r\r\rLONG\r\r\r\r",
        "\rY\r6\r40\r\rY\rC\rLOAN\r\r\r\r",
        " \r",
        "\r+\r\rA\rEMPTY\r\r\r\r",
    };
    static const char* const Letter[] = {
        "\rJohn Q. Public\r123 Main Street\rAnytown\rUSA 12345\rY\r",
        "\rA\rB\rC\rD\rN\r\rA\rB\rC\rD\rY\r",
        "\r\r\r\r\rY\r",
    };
    std::string keys = letter ? rng.pick(Letter) : rng.pick(Lister);
    if (!letter && rng.chance(0.1)) {  // more programs than a run takes
        keys = "\r\rC\r";
        for (int n = 0; n < 28; ++n)
            keys += rng.chance(0.2) ? "?\r+" : rng.chance(0.5) ? "LOAN\r\r\r" : "MENU\r10\r20\r";
    }
    std::vector<Key> k = Typed(keys);
    for (long edits = rng.between(0, 6); edits > 0; --edits) {
        size_t at = rng.below(k.size() + 1);
        switch (rng.below(4)) {
        case 0: {
            std::vector<Key> more = RandomKeys(rng);
            k.insert(k.begin() + static_cast<long>(at), more.begin(), more.end());
            break;
        }
        case 1:
            k.erase(k.begin() + static_cast<long>(at),
                    k.begin() + static_cast<long>(std::min(k.size(), at + rng.below(4))));
            break;
        case 2:
            if (std::vector<Key> other = RandomKeys(rng); at < k.size() && !other.empty())
                k[at] = other[0];
            break;
        default: {
            size_t to = std::min(k.size(), at + rng.below(8));
            std::vector<Key> again(k.begin() + static_cast<long>(at), k.begin() + static_cast<long>(to));
            k.insert(k.begin() + static_cast<long>(to), again.begin(), again.end());
        }
        }
    }
    return k;
}

// What shows that a run was found wanting.
struct Fault {
    std::string what;
};

// Keys from a script, then random ones up to a budget, then End, End...
// (and at last Ctrl-C) until the program ends. Checks at every wait that the program asks with
// its cursor on the screen.
class FuzzKeyboard : public Keyboard {
public:
    FuzzKeyboard(fuzz::Rng& rng, Screen& screen, std::vector<Key> script, size_t budget)
        : rng_(rng), screen_(screen), script_(std::move(script)), budget_(budget) {}

    std::optional<Key> poll() override {
        // While a listing runs: mostly no key, now and then one.
        if (!rng_.chance(0.02))
            return std::nullopt;
        return next();
    }
    Key wait() override {
        // Every question is asked on row 23.
        if (!screen_.cursorVisible() || screen_.cursorRow() != 23)
            throw Fault{"waits for a key with the cursor hidden or off the prompt line"};
        return next();
    }
    const std::vector<Key>& given() const { return given_; }

private:
    Key next() {
        Key k = keys::End;
        if (given_.size() >= budget_) {
            // A user who finds End, End does nothing (a listing waits for
            // a printer that does not answer) presses Ctrl-C.
            if (given_.size() > budget_ + 100)
                k = keys::CtrlC;
            if (given_.size() > budget_ + 200)
                throw Fault{"neither End, End nor Ctrl-C ends it"};
        } else if (at_ < script_.size()) {
            k = script_[at_++];
        } else {
            std::vector<Key> more = RandomKeys(rng_);
            script_.insert(script_.end(), more.begin(), more.end());
            if (at_ < script_.size())
                k = script_[at_++];
        }
        given_.push_back(k);
        return k;
    }

    fuzz::Rng& rng_;
    Screen& screen_;
    std::vector<Key> script_;
    size_t at_ = 0;
    size_t budget_;
    std::vector<Key> given_;
};

// A printer that now and then fails, and never takes without end.
class FuzzPrinter : public FakePrinter {
public:
    int send(uint8_t byte) override {
        if (bytes.size() > 64 << 20)
            throw Fault{"prints without end"};
        return FakePrinter::send(byte);
    }
};

class CountingSleeper : public Sleeper {
public:
    void sleep(double) override {
        if (++sleeps > 200000)
            throw Fault{"pauses without end"};
    }
    long sleeps = 0;
};

struct Machines {
    Screen screen;
    NullDisplay display;
    FakeTone tone;
    FuzzPrinter printer;
    MemoryDrives drives;
    FakeClock clock;
    CountingSleeper sleeper;
    FakeChainer chainer;
    std::string optionsPut[2];  // C:QRVOPT and A:QRVOPT as the run began
};

void SetUpDrives(fuzz::Rng& rng, Machines& m) {
    static const std::string Data = std::string(QRV_SOURCE_DIR) + "/data/";
    static const std::string Files[] = {fuzz::ReadFile(Data + "QRVOPT"), fuzz::ReadFile(Data + "LOAN.BAS"),
                                        fuzz::ReadFile(Data + "TABLES.BAS"), fuzz::ReadFile(Data + "MENU.BAS")};
    m.drives.put("C:QRVOPT", Files[0]);
    m.drives.put("C:LOAN.BAS", Files[1]);
    m.drives.put("C:TABLES.BAS", Files[2]);
    m.drives.put("C:MENU.BAS", Files[3]);
    m.drives.put("A:EMPTY.BAS", "");
    std::string binary;
    for (int i = 0; i < 3000; ++i)
        binary += static_cast<char>(rng.below(256));
    m.drives.put("A:BINARY.BAS", binary);
    m.drives.put("A:TOKENS.BAS", "\xff" + binary);
    m.drives.put("A:LONG.BAS", "10 PRINT \"" + std::string(5000, 'X') + "\"\r\n20 GOTO 10\r\n" +
                                   std::string(70000, ':') + "\r\n");
    if (rng.chance(0.3))
        m.drives.put("A:QRVOPT", ".BAS,1,65529,ON,255,0,25,10,027015\r\n\x1a");
    if (rng.chance(0.2))
        m.drives.put("C:QRVOPT", std::string(rng.chance(0.5) ? "" : "garbage,,,\r\n"));
    if (rng.chance(0.2)) {  // an options file edited by hand
        static const std::string Values[] = {"", " ", "\"", "\"a,b\"", "-32768", "32767", "32768",
                                             "-1", "0", "300", "999", "ON", "OFF", "MAYBE", ".TXT",
                                             "027015", "&HFFFF", "1E9", std::string(300, 'x')};
        std::string text;
        for (int n = 1; n <= 9; ++n)
            text += std::string(n > 1 ? "," : "") + rng.pick(Values);
        m.drives.put("C:QRVOPT", text + (rng.chance(0.8) ? "\r\n\x1a" : ""));
    }
    if (rng.chance(0.2))
        m.drives.failWrites(rng.chance(0.5) ? 'A' : 'C', rng.chance(0.5) ? 70 : 61);
    m.drives.mapDrive('B');
    m.optionsPut[0] = m.drives.get("C:QRVOPT");
    m.optionsPut[1] = m.drives.get("A:QRVOPT");
}

void SetUpPrinter(fuzz::Rng& rng, Machines& m) {
    static const int Codes[] = {24, 25, 27};
    if (rng.chance(0.25))
        m.printer.failAt(rng.below(20000), rng.pick(Codes),
                         rng.chance(0.5) ? -1 : static_cast<int>(rng.between(1, 3)));
    if (rng.chance(0.05))
        m.printer.takesOnly = rng.below(3000);
    if (rng.chance(0.3))
        m.printer.takeMarks = true;
    if (rng.chance(0.2))
        m.printer.offerRoomOf(rng.between(1, 5000));
}

// Error 5 reported anywhere but where the options' condensed sequence is
// sent and a program's lines are read: the kit asked to draw off the
// screen or a field that does not fit.
bool KitMisuse(const Screen& screen) {
    for (int r = 1; r <= Screen::Rows; ++r) {
        std::string row = screen.rowText(r);
        if (size_t at = row.find("ERR=  5   ERL= "); at != std::string::npos) {
            int place = std::atoi(row.c_str() + at + 15);
            return place != 200 && !(place >= 240 && place <= 252);
        }
    }
    return false;
}

std::string& LastEnding() {
    static std::string e;
    return e;
}

// Whether options read from `file` and written again read back the same.
bool ReadsBack(const std::string& file) {
    try {
        ListerOptions read, again;
        MemoryFile first(file);
        ReadOptions(first, read);
        MemoryFile rewritten(OptionsFileBytes(read));
        ReadOptions(rewritten, again);
        for (int n = 1; n <= 9; ++n)
            if (read.text(n) != again.text(n))
                return false;
        return true;
    } catch (const DosError&) {
        return false;
    }
}

// Runs one program on keys; returns what is wrong with the run, or "".
std::string RunCase(fuzz::Rng& rng, bool letter, std::vector<Key>& given) {
    Machines m;
    SetUpDrives(rng, m);
    SetUpPrinter(rng, m);
    if (rng.chance(0.5))
        m.chainer.available = {"QRVMAIL", "B:QRVMAIL", "qrvlist"};
    else if (rng.chance(0.3))
        m.chainer.failWith = rng.chance(0.5) ? 57 : 70;
    std::vector<Key> script = rng.chance(0.7) ? Session(rng, letter) : std::vector<Key>{};
    FuzzKeyboard keyboard(rng, m.screen, script, static_cast<size_t>(rng.between(1, 600)));
    Machine machine{m.screen, keyboard, m.display, m.tone, m.printer,
                    m.drives, m.clock,  m.sleeper, m.chainer};
    auto screenHas = [&](const std::string& text) {
        std::string all;
        for (int r = 1; r <= Screen::Rows; ++r)
            all += m.screen.rowText(r);
        return all.find(text) != std::string::npos;
    };
    std::string fault;
    std::string& ending = LastEnding();
    try {
        if (letter)
            RunLetter(machine);
        else
            RunLister(machine, rng.chance(0.3));
        fault = "returned";
    } catch (const ProgramExit& e) {
        ending = "exit " + std::to_string(e.status) + (m.printer.bytes.empty() ? "" : " printed");
        for (int r = 1; r <= Screen::Rows && e.status == 2; ++r)
            if (std::string row = m.screen.rowText(r); row.find("ERR=") != std::string::npos)
                ending += " " + row.substr(row.find("ERR="), 20);
        bool proper = false;
        if (e.status == 0)
            proper = screenHas("   End Program   ");
        else if (e.status == 1)
            proper = screenHas("STOP") ||
                     (letter && (e.notice.rfind("the letter was not printed: ", 0) == 0 ||
                                 e.notice.rfind("cannot start qrvlist: ", 0) == 0)) ||
                     (!letter && screenHas("QRVOPT File not found"));
        else if (e.status == 2)
            proper = !letter && screenHas("ERR=") && !KitMisuse(m.screen);
        if (!proper)
            fault = "ended with status " + std::to_string(e.status) + " without its screen" +
                    (e.notice.empty() ? "" : " (" + e.notice + ")");
    } catch (const ProgramChained& c) {
        ending = "chained" + std::string(m.printer.bytes.empty() ? "" : " printed");
        bool proper = letter ? c.program == "qrvlist" && screenHas("   End Program   ")
                             : c.program == "QRVMAIL" || c.program == "B:QRVMAIL";
        if (!proper)
            fault = "chained to " + c.program;
    } catch (const Fault& f) {
        fault = f.what;
    } catch (const DosError& e) {
        fault = std::string("DosError ") + std::to_string(e.code()) + ": " + e.what();
    } catch (const std::exception& e) {
        fault = std::string("exception: ") + e.what();
    }
    given = keyboard.given();
    if (!fault.empty()) {
        fault += "\nscreen:";
        for (int r = 1; r <= Screen::Rows; ++r)
            if (std::string row = m.screen.rowText(r); row.find_first_not_of(' ') != std::string::npos)
                fault += "\n" + std::to_string(r) + ": " + row;
    }
    // Saved options must read back, as the next start reads them, unless
    // the file they were read from would not have either (values of over
    // 254 characters, which reading splits).
    for (const char* file : {"A:QRVOPT", "C:QRVOPT"}) {
        if (!fault.empty() || m.drives.get(file) == m.optionsPut[file[0] == 'A'] ||
            !ReadsBack(m.optionsPut[file[0] == 'A']))
            continue;
        if (!ReadsBack(m.drives.get(file)))
            fault = std::string(file) + " saved so that it does not read back\nwas: " +
                    ::testing::PrintToString(m.optionsPut[file[0] == 'A']) +
                    "\nsaved: " + ::testing::PrintToString(m.drives.get(file));
    }
    return fault;
}

void FuzzDialogue(const char* name, bool letter, long inSuite) {
    std::map<std::string, long> endings;
    size_t keysGiven = 0;
    fuzz::EachCase(name, inSuite, [&](fuzz::Rng& rng) {
        std::vector<Key> given;
        std::string fault = RunCase(rng, letter, given);
        ++endings[LastEnding()];
        keysGiven += given.size();
        return fault.empty() ? fault : fault + "\nkeys: " + fuzz::ShowKeys(given);
    });
    if (fuzz::LongRun()) {
        std::string tally;
        for (auto& [how, n] : endings)
            tally += " " + how + ": " + std::to_string(n) + ";";
        std::printf("%s: %ld cases, %zu keys;%s\n", name, fuzz::Cases(inSuite), keysGiven, tally.c_str());
    }
}

}  // namespace

TEST(DialogueFuzz, ListerKeyStreams) { FuzzDialogue("lister", false, 3000); }

TEST(DialogueFuzz, LetterKeyStreams) { FuzzDialogue("letter", true, 3000); }

namespace {

// A listing of the sample programs through the dialogue, on a printer that
// refuses `refusals` bytes at `at` with `code` (none when `times` is 0).
struct Printed {
    std::string bytes;
    int status;
    std::string screen;
};

Printed ListSamples(bool xref, bool condensed, size_t at, int code, int times) {
    FakeMachine m;
    static const std::string Data = std::string(QRV_SOURCE_DIR) + "/data/";
    for (const char* name : {"LOAN.BAS", "TABLES.BAS", "MENU.BAS"})
        m.drives.put(std::string("C:") + name, fuzz::ReadFile(Data + name));
    m.drives.put("C:QRVOPT", condensed ? ".BAS,1,65529,ON,80,132,3,2,027015\r\n\x1a"
                                       : ".BAS,1,65529,OFF,80,132,3,2,027015\r\n\x1a");
    m.drives.put("C:NOPE.TXT", "");
    if (times)
        m.printer.failAt(at, code, times);
    m.keyboard.type("\r\rC\rLOAN\r\r\rNOPE\r\r\rTABLES\r100\r500\rMENU\r\r\r\r");
    Printed p{"", -1, ""};
    try {
        RunLister(m.machine, xref);
    } catch (const ProgramExit& e) {
        p.status = e.status;
    } catch (...) {
    }
    p.bytes = m.printer.bytes;
    for (int r = 1; r <= Screen::Rows; ++r)
        p.screen += m.screen.rowText(r);
    return p;
}

}  // namespace

// A printer that refuses a byte: either the run stops with its report, and
// what was printed is the listing as far as the printer took it, or the
// run takes the byte again where that is safe and the listing differs only
// near the refusal (a line printed again, a heading's rest dropped).
TEST(DialogueFuzz, PrinterRefusalsLoseNothingElse) {
    long stopped = 0, takenAgain = 0;
    fuzz::EachCase("printer refusals", 300, [&](fuzz::Rng& rng) {
        bool xref = rng.chance(0.5), condensed = rng.chance(0.3);
        Printed whole = ListSamples(xref, condensed, 0, 0, 0);
        size_t at = rng.below(whole.bytes.size());
        static const int Codes[] = {24, 24, 24, 25, 27};
        int code = rng.pick(Codes), times = static_cast<int>(rng.between(1, 4));
        Printed p = ListSamples(xref, condensed, at, code, times);
        std::string fault;
        (p.status == 2 ? stopped : takenAgain) += 1;
        if (whole.status != 0) {
            fault = "the listing without refusals ended with " + std::to_string(whole.status);
        } else if (p.status == 2) {
            if (p.bytes != whole.bytes.substr(0, at))
                fault = "stopped with other bytes than the listing's first " + std::to_string(at);
            else if (p.screen.find("ERR=  " + std::to_string(code)) == std::string::npos)
                fault = "stopped without the report of error " + std::to_string(code);
        } else if (p.status == 0 && code == 24) {
            size_t same = 0, n = std::min(p.bytes.size(), whole.bytes.size());
            while (same < n && p.bytes[same] == whole.bytes[same])
                ++same;
            size_t tail = 0;
            while (tail < n - same && p.bytes[p.bytes.size() - 1 - tail] == whole.bytes[whole.bytes.size() - 1 - tail])
                ++tail;
            if (same + 300 < at || p.bytes.size() - same - tail > 300 ||
                whole.bytes.size() - same - tail > 300)
                fault = "the listing differs from byte " + std::to_string(same) + " to " +
                        std::to_string(p.bytes.size() - tail) + " of " + std::to_string(p.bytes.size()) +
                        " (the whole has " + std::to_string(whole.bytes.size()) + ")";
        } else {
            fault = "ended with status " + std::to_string(p.status);
        }
        if (fault.empty())
            return fault;
        return "error " + std::to_string(code) + " " + std::to_string(times) + " times at byte " +
               std::to_string(at) + (xref ? ", --xref" : "") + (condensed ? ", condensed" : "") +
               ": " + fault;
    });
    if (fuzz::LongRun())
        std::printf("refusals: stopped: %ld; taken again: %ld\n", stopped, takenAgain);
}
