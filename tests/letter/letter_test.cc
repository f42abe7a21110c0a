/*
 * Runs the letter program from its first screen to its end on fake devices, with its keys given
 * beforehand. The program is expected to leave by throwing, and the run helpers turn the exception
 * into a word: chained, exit, or waiting when the keys ran out. Tests on the Letter fixture stop
 * at a prompt that way, look at the screen, add keys and start over from the beginning. The
 * LetterEnd tests mostly make the printer or the start of the next program fail, then check the
 * ending, the bytes printed and the attempts to start it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/publisher.hh"
#include "letter/letter.hh"
#include "letter/letter_text.hh"
#include "platform/fakes.hh"
#include "platform/host_printer.hh"
#include "platform/host_temp_dir.hh"

namespace {

const std::string EnterLabel = "(\x11\xc4\xd9)";
// 19 blanks, so that what follows begins in column 20.
const std::string Col20 = std::string(19, ' ');

// Runs the program until it ends or the keys run out; says which.
std::string RunProgram(Machine& machine) {
    // KeyboardExhausted means the program asked for a key when none was left, so "waiting" tells
    // that it stands at a prompt. Other exceptions are not caught here and fail the test.
    try {
        RunLetter(machine);
    } catch (const ProgramChained& c) {
        return "chained " + c.program;
    } catch (const ProgramExit& e) {
        return "exit " + std::to_string(e.status);
    } catch (const KeyboardExhausted&) {
        return "waiting";
    }
    return "returned";
}

std::string RunProgram(FakeMachine& m) { return RunProgram(m.machine); }

// The same, with what an exit has to say (ProgramExit's notice) behind it.
std::string RunProgramSaying(FakeMachine& m) {
    // KeyboardExhausted is not caught here, so a test using this has to give enough keys to reach
    // the end.
    try {
        RunLetter(m.machine);
    } catch (const ProgramExit& e) {
        return "exit " + std::to_string(e.status) + ": " + e.notice;
    } catch (const ProgramChained& c) {
        return "chained " + c.program;
    }
    return "returned";
}

// Enter at the ready prompt, then the four fields (each ended by Enter).
void FillForm(FakeMachine& m, const std::vector<std::string>& fields) {
    // An empty field is Enter alone. After four fields the program stands at the print question,
    // which needs its own answer.
    m.keyboard.type("\r");
    for (const auto& f : fields)
        m.keyboard.type(f + "\r");
}

std::string Centred(const std::string& text) {
    // "Printing Letter" has 15 characters: (80 - 15 + 1) / 2 - 1 = 32 blanks, which puts its P in
    // column 33. The text must be shorter than 80, as the sum is unsigned.
    return std::string((80 - text.size() + 1) / 2 - 1, ' ') + text;
}

// Keys to give the program, kept so that a run can be replayed from the
// start with more keys added.
struct Script {
    std::vector<Key> keys;
    // The cast keeps characters above 127 from turning negative where char is signed. Returning
    // the script lets text and special keys be chained in the order they are pressed.
    Script& type(std::string_view text) {
        for (char c : text)
            keys.push_back(Key::character(static_cast<uint8_t>(c)));
        return *this;
    }
    Script& press(Key k) {
        keys.push_back(k);
        return *this;
    }
};

// Each run() starts the program afresh on a new machine with every key
// given so far, so a test can look at the screen at each stop on the way.
struct Letter : ::testing::Test {
    Script script;
    // The machine of the latest run, kept so that its screen and printer can be looked at
    // afterwards. It is null until run() is called, so row() must come after that.
    std::unique_ptr<FakeMachine> m;

    Script& keys() { return script; }

    std::string run() {
        m = std::make_unique<FakeMachine>();
        // Lets the program's last step succeed, so a finished run ends as "chained qrvlist".
        m->chainer.available = {"qrvlist"};
        for (Key k : script.keys)
            m->keyboard.press(k);
        return RunProgram(*m);
    }

    // Adds to the script without clearing it, so it belongs where the program will be at the ready
    // prompt.
    void fillForm(const std::vector<std::string>& fields) {
        script.type("\r");
        for (const auto& f : fields)
            script.type(f + "\r");
    }

    // Trailing blanks are cut, so an empty row equals "" and expected text needs no padding to 80.
    std::string row(int r) const {
        std::string s = m->screen.rowText(r);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// The whole page as it should come out of the printer.
std::string ExpectedLetter(const std::vector<std::string>& addressBlock, const std::string& name) {
    // The date is the one the fake clock gives, as no test here sets it.
    std::vector<std::string> page = {
        "", "", "", "", "",
        "March 05, 1983",
        "", "",
        publisher::Name, publisher::PostBox, publisher::City,
        "", "",
        "Dear Sirs,",
        "",
        "I have received a copy of your Quorvel Lister.",
        "",
        " __ ",
        "|__|  Please place my name on your maillist.",
        "",
    };
    // The block has three or four lines, depending on the entries, and whatever follows moves with
    // it.
    for (const auto& l : addressBlock)
        page.push_back(Col20 + l);
    // Each form feed is a line of its own, so the letter ends in \f\r\n\f\r\n. The printer failure
    // tests count their offsets back from there.
    std::vector<std::string> tail = {
        "",
        " __ ",
        "|__|  I'm enclosing a donation. ($15 suggested).",
        "", "",
        Col20 + "Thank You.",
        "", "", "", "",
        Col20 + "____________________",
        Col20 + name,
        "", "",
        "Feedback comments (handwritten ok):",
        "\f",
        "\f",
    };
    page.insert(page.end(), tail.begin(), tail.end());
    return Lines(page);
}

std::string FormRow(int no, const std::string& label, const std::string& shown) {
    std::string s = std::string(11, ' ') + std::to_string(no) + ". " + label;
    // Makes shown end in column 68: "Jane Doe" has 8 characters and starts in column 61, the
    // 32-wide placeholder in column 37.
    s.resize(68 - shown.size(), ' ');
    return s + shown;
}

const std::string Placeholder = "[" + std::string(30, '.') + "]";

TEST_F(Letter, ExplanationScreenAndReadyPrompt) {
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(3).find("Maillist/Donation Assistance"), 26u);
    EXPECT_EQ(row(9), "Maillist/Donation prints a letter that you can send us to place your name");
    EXPECT_EQ(row(10), "on our maillist for product updates and so we can inflict our advertising");
    EXPECT_EQ(row(11), "on you. (You will have to do your own envelope.)");
    EXPECT_EQ(row(12), "");
    EXPECT_EQ(row(13), "Naturally, we couldn't resist a donation reminder.  The more support we");
    EXPECT_EQ(row(14), "receive, the more we can do - faster.  However, even if you do not");
    EXPECT_EQ(row(15), "contribute, we urge you to send the letter and get on our maillist.");
    EXPECT_EQ(row(16), "");
    EXPECT_EQ(row(17), std::string(39, ' ') + "Thanks");
    EXPECT_EQ(row(23), "Press " + EnterLabel + " when ready [.]");
}

TEST_F(Letter, ReadyPromptGoesOnOnlyWithEnterAlone) {
    // Typed text, help and back up all ask the prompt again.
    keys().type("x\r").type("?").type("+").press(keys::Up).press(keys::F(1));
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(9).substr(0, 17), "Maillist/Donation");
    EXPECT_EQ(row(23), "Press " + EnterLabel + " when ready [.]");

    // The script still holds the refused answers, so this run replays them and then gives Enter
    // alone.
    keys().type("\r");
    EXPECT_EQ(run(), "waiting");
}

TEST_F(Letter, FormWithPlaceholdersAndTheHint) {
    keys().type("\r");
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(7), "");
    EXPECT_EQ(row(9), FormRow(1, "Name Line", Placeholder));
    EXPECT_EQ(row(10), FormRow(2, "Address Line 1", Placeholder));
    EXPECT_EQ(row(11), FormRow(3, "Address Line 2", Placeholder));
    EXPECT_EQ(row(12), FormRow(4, "Address Line 3", Placeholder));
    // The explanation text reached down to row 17; nothing of it may be left below the form.
    for (int r = 13; r <= 22; ++r)
        EXPECT_EQ(row(r), "") << "row " << r;
    EXPECT_EQ(row(23), "Name Line [" + std::string(30, '.') + "]");
    const std::string hint = "Press ESC key to change or Up-Arrow to Backup";
    EXPECT_EQ(row(24), Centred(hint));
}

struct AddressCase {
    const char* what;
    std::vector<std::string> typed;  // name and three address lines
    std::vector<std::string> block;  // the printed address block
    // An empty name is stored as one blank, so the signature is then " " and not "".
    std::string signedName;
};

TEST_F(Letter, PrintsTheLetterAndStartsTheLister) {
    const std::string longest(30, 'W');
    const std::vector<AddressCase> cases = {
        {"all four lines", {"Jane Doe", "12 Elm Street", "Apt 3", "Springfield, IL 62701"},
         {"Jane Doe", "12 Elm Street", "Apt 3", "Springfield, IL 62701"}, "Jane Doe"},
        {"third address line left empty", {"Jane Doe", "12 Elm Street", "Springfield", ""},
         {"Jane Doe", "12 Elm Street", "Springfield"}, "Jane Doe"},
        {"blank name", {"", "12 Elm Street", "Apt 3", "Springfield"},
         {" ", "12 Elm Street", "Apt 3", "Springfield"}, " "},
        {"lower case kept, full-length lines", {"jane doe", longest, "apt 3", longest},
         {"jane doe", longest, "apt 3", longest}, "jane doe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine fm;
        fm.chainer.available = {"qrvlist"};
        FillForm(fm, c.typed);
        fm.keyboard.type("y\r");
        EXPECT_EQ(RunProgram(fm), "chained qrvlist");
        EXPECT_EQ(fm.printer.bytes, ExpectedLetter(c.block, c.signedName));
        EXPECT_EQ(fm.chainer.attempts, std::vector<std::string>{"qrvlist"});
    }
}

TEST_F(Letter, StoredValuesShowRightAlignedInTheForm) {
    fillForm({"Jane Doe", ""});
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(9), FormRow(1, "Name Line", "Jane Doe"));
    // The empty entry is stored as a blank, which takes the placeholder's place.
    EXPECT_EQ(row(10), std::string(11, ' ') + "2. Address Line 1");
    EXPECT_EQ(row(11), FormRow(3, "Address Line 2", Placeholder));
    EXPECT_EQ(row(23), "Address Line 2 [" + std::string(30, '.') + "]");
}

TEST_F(Letter, HelpAndFunctionKeysAskTheSameFieldAgain) {
    const char* labels[] = {"Name Line", "Address Line 1", "Address Line 2", "Address Line 3"};
    for (int field = 1; field <= 4; ++field) {
        SCOPED_TRACE(labels[field - 1]);
        // Cleared for each field; otherwise the keys of the last round would be played first.
        script = {};
        keys().type("\r");
        for (int before = 1; before < field; ++before)
            keys().type("x\r");
        keys().type("?").press(keys::F(1));
        EXPECT_EQ(run(), "waiting");
        EXPECT_EQ(row(23), std::string(labels[field - 1]) + " [" + std::string(30, '.') + "]");
        // Field 1 is on row 9, hence 8 + field. The placeholder shows that neither key stored
        // anything.
        EXPECT_EQ(row(8 + field), FormRow(field, labels[field - 1], Placeholder));
    }
}

TEST_F(Letter, BackingUpThroughTheFields) {
    // Up at Address Line 2 goes to Address Line 1, asked afresh; the old
    // value stays in the form until it is stored again.
    fillForm({"Jane Doe", "Old Street"});
    // Each Up goes into the same script, so every run repeats the whole way here before going one
    // step further back.
    keys().press(keys::Up);
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(23), "Address Line 1 [" + std::string(30, '.') + "]");
    EXPECT_EQ(row(10), FormRow(2, "Address Line 1", "Old Street"));

    // Up twice more: Name Line, then the explanation screen again.
    keys().press(keys::Up);
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(23), "Name Line [" + std::string(30, '.') + "]");
    keys().press(keys::Up);
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(9).substr(0, 17), "Maillist/Donation");
    EXPECT_EQ(row(17), std::string(39, ' ') + "Thanks");
    EXPECT_EQ(row(23), "Press " + EnterLabel + " when ready [.]");
    // The hint on row 24 belongs to the form and has to go with it.
    EXPECT_EQ(row(24), "");
}

TEST_F(Letter, BackUpFromAFieldRunsTheWholeProgramOnFromThere) {
    // One uninterrupted session: a corrected Address Line 1 is what prints.
    keys().type("\r").type("Jane Doe\r").type("Old Street\r").press(keys::Up);
    keys().type("New Street\r").type("Apt 3\r").type("Springfield\r").type("y\r");
    EXPECT_EQ(run(), "chained qrvlist");
    EXPECT_EQ(m->printer.bytes,
              ExpectedLetter({"Jane Doe", "New Street", "Apt 3", "Springfield"}, "Jane Doe"));
}

TEST_F(Letter, PrintQuestion) {
    fillForm({"Jane Doe", "12 Elm Street", "Apt 3", "Springfield"});
    EXPECT_EQ(run(), "waiting");
    const std::string reminder = "Please make sure your printer is on ...";
    EXPECT_EQ(row(24), Centred(reminder));
    EXPECT_EQ(row(23), "Ready to Print Letter? Y or N [.]");

    // Folding is on: a typed y shows as Y. Anything but Y or N asks again.
    keys().type("x\r").type("\r").press(keys::F(2)).type("y");
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(23), "Ready to Print Letter? Y or N [Y]");
    // The last y has no Enter behind it, so it is only shown and nothing may be printed yet.
    EXPECT_TRUE(m->printer.bytes.empty());
}

TEST_F(Letter, NoAtThePrintQuestionReturnsToTheExplanationWithTheValuesKept) {
    fillForm({"Jane Doe", "12 Elm Street", "Apt 3", "Springfield"});
    keys().type("n\r");
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(9).substr(0, 17), "Maillist/Donation");
    EXPECT_EQ(row(24), "");

    // Opens the form again, now with the kept values in place of the placeholders.
    keys().type("\r");
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(row(9), FormRow(1, "Name Line", "Jane Doe"));
    EXPECT_EQ(row(12), FormRow(4, "Address Line 3", "Springfield"));

    // Enter at once replaces a value with a blank; the rest is kept.
    keys().type("\r").type("\r").type("\r").type("\r").type("y\r");
    EXPECT_EQ(run(), "chained qrvlist");
    // Four empty entries give three lines: the name and the first two address lines stay as
    // blanks, the last drops out.
    EXPECT_EQ(m->printer.bytes, ExpectedLetter({" ", " ", " "}, " "));
}

TEST_F(Letter, UpAtThePrintQuestionGoesBackToAddressLine3WithFoldingOff) {
    fillForm({"Jane Doe", "12 Elm Street", "Apt 3", "springfield"});
    // Up leads from the question, which folds to capitals, to a field that does not. Were folding
    // still on, SHELBYVILLE would be printed.
    keys().press(keys::Up).type("shelbyville\r").type("y\r");
    EXPECT_EQ(run(), "chained qrvlist");
    EXPECT_EQ(m->printer.bytes,
              ExpectedLetter({"Jane Doe", "12 Elm Street", "Apt 3", "shelbyville"}, "Jane Doe"));
}

TEST_F(Letter, EndKeyTwiceStartsTheLister) {
    // Jane has no Enter behind it, so the program is left in the middle of a field, and no letter
    // comes of it.
    keys().type("\r").type("Jane").press(keys::End).press(keys::End);
    EXPECT_EQ(run(), "chained qrvlist");
    EXPECT_NE(row(11).find("   End Program   "), std::string::npos);
    EXPECT_TRUE(m->printer.bytes.empty());
}

TEST(LetterEnd, FailedStartOfTheListerEndsQuietly) {
    // failWith 0 leaves the outcome to available, where a missing program gives error 53; another
    // number is itself the error. print picks the way to the end: through a printed letter, or by
    // End from the first field.
    struct Case { const char* what; std::set<std::string> available; int failWith; bool print; };
    const std::vector<Case> cases = {
        {"qrvlist missing, End key", {}, 0, false},
        {"qrvlist missing, after printing", {}, 0, true},
        {"chaining fails otherwise", {"qrvlist"}, 57, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine fm;
        fm.chainer.available = c.available;
        fm.chainer.failWith = c.failWith;
        if (c.print) {
            FillForm(fm, {"Jane Doe", "12 Elm Street", "Apt 3", ""});
            fm.keyboard.type("y\r");
        } else {
            fm.keyboard.type("\r").press(keys::End).press(keys::End);
        }
        // rfind with position 0 can match only there, so this asks whether the ending starts with
        // the text; the words after the number are left open.
        EXPECT_EQ(RunProgramSaying(fm).rfind("exit 1: cannot start qrvlist: error " +
                                                 std::to_string(c.failWith ? c.failWith : 53),
                                             0),
                  0u);
        EXPECT_EQ(fm.chainer.attempts, std::vector<std::string>{"qrvlist"});
        EXPECT_EQ(fm.printer.bytes.empty(), !c.print);
        // No key is left over, so the run did not end at an earlier prompt.
        EXPECT_TRUE(fm.keyboard.empty());
    }
}

TEST(LetterEnd, PrinterFailures) {
    const std::string letter = ExpectedLetter({"Jane Doe", "12 Elm Street", "Apt 3"}, "Jane Doe");
    // Counted back over \f\r\n twice: the second form feed is 3 bytes from the end, the first 6.
    const size_t secondFormFeed = letter.size() - 3;
    const size_t firstFormFeed = secondFormFeed - 3;
    const size_t dateLine = letter.find("March");
    struct Case { const char* what; size_t at; int code; std::string ending; };
    // Place and code decide together. A time-out, 24, on the second form feed or the \r after it
    // is let pass; 25 at the same byte ends the program, and so does 24 one form feed earlier.
    const std::vector<Case> cases = {
        {"printer off: first line", 0, 24, "exit 1"},
        {"out of paper on the date line", dateLine + 3, 27, "exit 1"},
        {"device fault on a middle line", letter.find("Dear"), 25, "exit 1"},
        {"time-out on the first form feed", firstFormFeed, 24, "exit 1"},
        {"time-out on the second form feed is let pass", secondFormFeed, 24, "chained qrvlist"},
        {"time-out on the second form feed's line end", secondFormFeed + 1, 24, "chained qrvlist"},
        {"device fault on the second form feed", secondFormFeed, 25, "exit 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine fm;
        fm.chainer.available = {"qrvlist"};
        fm.printer.failAt(c.at, c.code);
        FillForm(fm, {"Jane Doe", "12 Elm Street", "Apt 3", ""});
        fm.keyboard.type("y\r");
        std::string ending = RunProgramSaying(fm);
        if (c.ending == "exit 1")
            EXPECT_EQ(ending.rfind("exit 1: the letter was not printed: error " +
                                       std::to_string(c.code) + ": ",
                                   0),
                      0u)
                << ending;
        else
            EXPECT_EQ(ending, c.ending);
        // Exactly the bytes before the refused one are out, also when the refusal is let pass:
        // nothing is sent again or after it.
        EXPECT_EQ(fm.printer.bytes, letter.substr(0, c.at));
        EXPECT_EQ(fm.chainer.attempts.size(), c.ending == "exit 1" ? 0u : 1u);
        if (c.ending == "exit 1") {
            // No message: the screen keeps the printing notice.
            std::string notice = fm.screen.rowText(11);
            EXPECT_NE(notice.find("Printing Letter"), std::string::npos);
        }
    }
}

// Takes every byte and delivers them only when closed, as the host's file
// and command printers do.
struct HoldingPrinter : FakePrinter {
    // Run inside close(), so a throw from it reaches the program as a failed delivery. Left empty,
    // the delivery goes well.
    std::function<void()> deliver;
    // How many bytes were in when close() came; npos means it was never closed, which no letter's
    // length can equal.
    size_t closedAfter = std::string::npos;
    void close() override {
        closedAfter = bytes.size();
        if (deliver)
            deliver();
    }
};

TEST(LetterEnd, TheLetterIsDeliveredBeforeTheListerStarts) {
    const std::string letter = ExpectedLetter({"Jane Doe", "12 Elm Street", "Apt 3"}, "Jane Doe");
    struct Case { const char* what; std::function<void()> deliver; std::string ending; };
    // A DosError and a plain runtime_error must both end the program with status 1, before the
    // lister is tried.
    const std::vector<Case> cases = {
        {"delivered", nullptr, "chained qrvlist"},
        {"printer command failed", [] { throw std::runtime_error("lp ended with status 1"); },
         "exit 1"},
        {"disk full", [] { throw DosError(dos::OutOfPaper, "LETTER.PDF"); }, "exit 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine fm;
        HoldingPrinter printer;
        printer.deliver = c.deliver;
        // Built by hand to put the holding printer in place of the fake one; the other devices are
        // the fake machine's own.
        Machine machine{fm.screen, fm.keyboard, fm.display, fm.tone,   printer,
                        fm.drives, fm.clock,    fm.sleeper, fm.chainer};
        fm.chainer.available = {"qrvlist"};
        FillForm(fm, {"Jane Doe", "12 Elm Street", "Apt 3", ""});
        fm.keyboard.type("y\r");
        EXPECT_EQ(RunProgram(machine), c.ending);
        // The whole letter was in before the close, so what gets delivered is never a part of it.
        EXPECT_EQ(printer.closedAfter, letter.size());
        EXPECT_EQ(fm.chainer.attempts.size(), c.ending == "exit 1" ? 0u : 1u);
    }
}

// A printer that holds the letter back, before a target that takes part of
// it and then stalls: the time-out that the letter lets pass is the one on
// the second form feed's line, wherever the printer meets it.
TEST(LetterEnd, ATargetThatStallsOnlyOnTheSecondFormFeedStillStartsTheLister) {
    const std::string letter = ExpectedLetter({"Jane Doe", "12 Elm Street", "Apt 3"}, "Jane Doe");
    const size_t secondFormFeed = letter.size() - 3;
    TempDir tmp;
    struct Case { const char* what; size_t takes; bool host; std::string ending; };
    // One byte decides. At secondFormFeed the target has everything through the \n of the first
    // form feed's line; with one less, that \n is what stalls, so the time-out belongs to the
    // earlier line and ends the program.
    const Case cases[] = {
        {"a fake: up to the second form feed", secondFormFeed, false, "chained qrvlist"},
        {"a fake: stalls before it", secondFormFeed - 1, false, "exit 1"},
        {"a command: up to the second form feed", secondFormFeed, true, "chained qrvlist"},
        {"a command: stalls before it", secondFormFeed - 1, true, "exit 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine fm;
        fm.printer.takesOnly = c.takes;
        // Stays null in the fake cases. For a command, dd with a block size of 1 reads c.takes
        // bytes and no more, then sleep holds the pipe open without reading. Without the sleep the
        // command would end instead of stalling.
        std::unique_ptr<Printer> host;
        if (c.host)
            host = OpenHostPrinter("|dd bs=1 count=" + std::to_string(c.takes) + " of='" +
                                       (tmp / "taken") + "' 2>/dev/null; exec sleep 20",
                                   "letter", 0.3);
        Machine machine{fm.screen, fm.keyboard, fm.display, fm.tone,   host ? *host : fm.printer,
                        fm.drives, fm.clock,    fm.sleeper, fm.chainer};
        fm.chainer.available = {"qrvlist"};
        FillForm(fm, {"Jane Doe", "12 Elm Street", "Apt 3", ""});
        fm.keyboard.type("y\r");
        EXPECT_EQ(RunProgram(machine), c.ending);
        if (c.host) {
            // The command wrote what it took to a file, which shows that the stall came at the
            // intended byte.
            EXPECT_EQ(ReadWhole(tmp / "taken"), letter.substr(0, c.takes));
        }
    }
}

// Row 11 as the user last saw it.
struct ViewDisplay : Display {
    Screen& screen;
    // A copy made when the screen is presented: text written to the screen but not yet shown does
    // not get in here.
    std::string row11;
    explicit ViewDisplay(Screen& s) : screen(s) {}
    void present(bool) override { row11 = screen.rowText(11); }
};

TEST(LetterEnd, ThePrintingNoticeIsInViewWhileTheLetterGoesOut) {
    FakeMachine fm;
    ViewDisplay view(fm.screen);
    HoldingPrinter printer;
    std::string seen;
    // Runs when the printer is closed, so seen keeps the row the user had in view at the moment of
    // delivery.
    printer.deliver = [&] { seen = view.row11; };
    Machine machine{fm.screen, fm.keyboard, view,       fm.tone,   printer,
                    fm.drives, fm.clock,    fm.sleeper, fm.chainer};
    fm.chainer.available = {"qrvlist"};
    FillForm(fm, {"Jane Doe", "12 Elm Street", "Apt 3", ""});
    fm.keyboard.type("y\r");
    EXPECT_EQ(RunProgram(machine), "chained qrvlist");
    // Both sides are positions counted from 0, here 32. If the notice was not in view, find gives
    // npos and the check fails.
    EXPECT_EQ(seen.find("Printing Letter"), Centred("Printing Letter").find('P')) << seen;
}

// The input is month, day, year. The month becomes a name, the day keeps its leading zero, and a
// month past 12 raises an error.
TEST(LetterDate, FromTheSystemDate) {
    EXPECT_EQ(LetterDate("03-05-1983"), "March 05, 1983");
    EXPECT_EQ(LetterDate("01-31-2026"), "January 31, 2026");
    EXPECT_EQ(LetterDate("12-01-1999"), "December 01, 1999");
    EXPECT_THROW(LetterDate("13-01-1999"), DosError);
}

}  // namespace
