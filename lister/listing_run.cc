#include "lister/listing_run.hh"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/basic_number.hh"
#include "lister/cross_reference.hh"
#include "lister/error_report.hh"
#include "lister/kept_program.hh"
#include "lister/source_reader.hh"
#include "lister/statement_layout.hh"
#include "lister/tokenized_source.hh"
#include "platform/dos_error.hh"
#include "platform/memory_file.hh"

namespace {

constexpr int FirstPageLineCount = 12;
constexpr int PageLines = 55;

// a < b as std::string compares them (bytes unsigned, a prefix first):
// for the line number fields of every line listed, five bytes that a
// call to memcmp costs more to compare than a loop.
bool Before(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

// A text of up to 7 bytes as a number that orders as Before orders the
// texts: its bytes from the top, zeros behind them, its size in the lowest
// byte. For the range's bounds, found once a program; -1 (above every key)
// for a longer text.
uint64_t OrderKey(std::string_view s) {
    if (s.size() > 7)
        return ~uint64_t{0};
    uint64_t k = 0;
    for (size_t i = 0; i < s.size(); ++i)
        k |= uint64_t(uint8_t(s[i])) << (56 - 8 * i);
    return k | s.size();
}

// OrderKey of a line number field, which has 5 bytes.
uint64_t FieldKey(const char* f) {
    uint32_t first;
    std::memcpy(&first, f, 4);
    if constexpr (std::endian::native == std::endian::little)
        first = __builtin_bswap32(first);
    return uint64_t(first) << 32 | uint64_t(uint8_t(f[4])) << 24 | 5;
}

// How many bytes may be read from `text` on: where it views the line read
// `r` (as a split line's texts do), as many as behind that; else its own.
size_t XrefReadable(const SourceLineView& r, std::string_view text) {
    uintptr_t at = uintptr_t(text.data()) - uintptr_t(r.line.data());
    return at <= r.line.size() ? r.readable - at : text.size();
}

// Takes what it is sent into a string: a page heading is printed into one
// while its parts stay, and copied from there.
class StringPrinter : public Printer {
public:
    std::string bytes;
    int send(uint8_t byte) override {
        bytes += static_cast<char>(byte);
        return 0;
    }
    void flush() override {}
};

struct Run {
    Run(ListerContext& c, const FileNameRule& rule)
        : ctx(c), kit(c.kit), fileNameOf(rule), printer(c.machine.printer),
          layout(printer, [this] { PageBreak(); }) {
        if (c.machine.printer.takesMarks())
            layout.marks = &c.machine.printer;
    }

    ListerContext& ctx;
    Kit& kit;
    const FileNameRule& fileNameOf;
    PrinterStream printer;
    ListingLayout layout;
    int place = runplace::PrinterSetUp;

    std::string fileName;
    std::unique_ptr<InputFile> source;
    int pageNo = 1;
    bool sourceAtEnd = false;
    std::pair<int, std::string> pageText{0, ""};  // the progress message's start, by page
    // Made only when the message is shown, which is seldom: for every page
    // it cost more than the page's heading.
    const std::string& PageText(int page) {
        if (pageText.first != page)
            pageText = {page, "11, Printing Page No. " + NumberText(page) + "    Line No. "};
        return pageText.second;
    }
    std::unique_ptr<CrossReference> xref;  // of the program being listed, with --xref

    int width() const { return layout.lineWidth; }

    // Shows `text` followed by `more`: built in place, since it happens for
    // every line listed; from line to line its size stays, so the bytes are
    // simply copied over the last message.
    void message(std::string_view text, std::string_view more = {}) {
        std::string& r = kit.call.requestText;
        if (r.size() == text.size() + more.size())
            std::copy(more.begin(), more.end(), std::copy(text.begin(), text.end(), r.begin()));
        else
            r.assign(text).append(more);
        KitCallFunction(kit, kitfn::ShowMessage);
    }

    // The progress message of the line being listed goes to the screen
    // only when a frame is due to show it, and before anything else is
    // drawn over or around it: written for every line, it cost a sixth of
    // a listing that nobody watches.
    enum class Progress { None, Reading, Printing } pending = Progress::None;
    char pendingField[5] = {};  // a line number field
    int pendingPage = 0;        // the page it is printed on
    // The screen has changed since the last frame other than by the
    // message (before a program's first frame).
    bool screenChanged = true;
    // Whether a frame was due when checkForStop looked, at the start of
    // the line: one look a line serves both it and the line's progress.
    bool frameDue = false;

    void progress(Progress what, std::string_view field) {
        pending = what;
        std::memcpy(pendingField, field.data(), sizeof pendingField);
        pendingPage = pageNo;
        if (frameDue) {
            frameDue = false;
            showProgress();
            ctx.machine.display.present(false);
            screenChanged = false;
        }
    }
    void showProgress() {
        std::string_view field(pendingField, sizeof pendingField);
        if (pending == Progress::Reading)
            message("11, Reading Line No. ", field);
        else if (pending == Progress::Printing)
            message(PageText(pendingPage), field);
        pending = Progress::None;
    }

    void checkForStop() {
        // The keyboard's poll may draw a frame too, of what changed.
        frameDue = ctx.machine.display.frameDue();
        if (screenChanged && pending != Progress::None && frameDue)
            showProgress();
        std::optional<Key> key;
        try {
            key = ctx.machine.keyboard.poll();
        } catch (...) {
            showProgress();
            throw;
        }
        if (key && *key == keys::CtrlC) {
            showProgress();
            StopProgram(kit);
        }
    }

    // Runs `print` until the printer takes it: a printer that does not
    // answer holds the run here until it does (or the user stops it).
    template <class F>
    void untilTaken(int at, F&& print) {
        for (;;) {
            place = at;
            try {
                print();
                return;
            } catch (const DosError& e) {
                if (e.code() != dos::DeviceTimeout)
                    throw;
                // The screen shows where the printer stands while it waits.
                showProgress();
                checkForStop();
            }
        }
    }

    void formFeedAndNewLine(int at) {
        untilTaken(at, [&] {
            printer.print(kit.call.formFeed);
            printer.newLine();
        });
    }

    // A program whose file gives its bytes once (a FIFO) is read whole at
    // its first opening, and read from there by the later ones.
    std::optional<KeptProgram> kept;

    void openSource(int at) {
        place = at;
        linesRead = 0;
        std::unique_ptr<InputFile> file;
        if (!kept) {
            file = ctx.machine.drives.openRead(ctx.drive + fileName);
            if (!file->readOnce()) {
                source = DecodeIfTokenized(std::move(file));
                return;
            }
            ReadWhole(*file, kept.emplace());
        }
        if (kept->tooLong)
            throw DosError(dos::OutOfMemory, fileName);
        source = DecodeIfTokenized(std::make_unique<MemoryFile>(kept->bytes));
    }

    // The line being listed (mostly where the file holds it) and its
    // statement, in storage that serves again for every line.
    SourceLineView lineRead;
    SourceLine sourceLine;
    Statement statement;
    std::string laterStatements;

    long linesRead = 0;  // of the file open, for errors that name the line

    // Inline: it runs for every line read, and its call cost about as much
    // as its own work.
    [[gnu::always_inline]] const SourceLineView& readLine(int at) {
        place = at;
        ++linesRead;
        try {
            ReadSourceLine(*source, lineRead);
        } catch (const DosError& e) {
            if (e.code() != dos::LineBufferOverflow)
                throw;
            throw DosError(e.code(), fileName + ", line " + std::to_string(linesRead));
        }
        sourceAtEnd = lineRead.atEnd;
        return lineRead;
    }

    // readLine for a look ahead of the listing (its title, its pages'
    // link targets) or behind it (the cross-reference's targets): false at a
    // line too long or at the damage of a binary program, where the listing
    // itself stops with the error after the lines before it.
    bool readLineAhead(int at) {
        try {
            readLine(at);
            return true;
        } catch (const DosError& e) {
            if (e.code() != dos::LineBufferOverflow && e.code() != dos::DeviceIoError)
                throw;
            return false;
        }
    }

    bool titleMarked = false;

    void mark(const PrintMark& m) {
        if (layout.marks)
            layout.marks->mark(m);
    }
    void MarkProgram();

    void PrinterSetUp();
    void PrintBoxLine();
    void PrintSideLine();
    void PrintTitleLine(const std::string& titleText);
    void PrintTitleBlock();
    void ListProgramLines();
    void NoteRemainingLines();
    void PrintCrossReference();
    void PrintMarkedXrefLine(std::string_view text);
    char xrefSection = 0;  // 'L' or 'V' in a section of entries, 0 outside
    bool xrefEntries = false;  // past the blank line under the heading
    // `readable` bytes from the line's text on may be read.
    void PrintCodeLine(SourceLine& line, size_t readable, bool plain);
    void PageBreak();
    // The heading up to its page number as printed from the start of a
    // line, the column it ends in, and what it was made of: one page's
    // heading is the last one's but for the number, and mostly the time.
    struct Heading {
        std::string fileName, today, time, bytes;
        int width = 0, column = 0;
    } heading;
    bool PrintHeadingInRoom(const std::string& time);
    // The heading up to its page number.
    void PrintHeadingStart(PrinterStream& s, const std::string& time) {
        s.print(fileName);
        s.tab(width() - 30);
        s.print(kit.call.todayText);
        s.print("  ");
        s.print(time);
        s.print("  Page ");
    }
    void EndProgramListing();
    void ReportNotFound();
    void ListProgram();
};

void Run::PrinterSetUp() {
    place = runplace::PrinterSetUp;
    const ListerOptions& o = ctx.options;
    int w = o.condensedPrint == "ON" ? o.integer.maxLineCondensed : o.integer.maxLineStandard;
    // The options allow 0 and up to 300: both mean lines without a break.
    if (w < 1 || w > PrinterStream::NoBreak)
        w = PrinterStream::NoBreak;
    printer.setWidth(w);
    SetLineWidth(layout, w);
    layout.indentPerLevel = o.integer.indentPerLevel;
    layout.indentMultiLine = o.integer.indentMultiLine;
    if (o.condensedPrint == "OFF")
        return;
    const std::string& seq = o.condensedSequence;
    for (size_t seqPos = 1; seqPos <= 13; seqPos += 3) {
        std::string group = seqPos <= seq.size() ? seq.substr(seqPos - 1, 3) : "";
        if (group.empty() || group == "   ") {
            printer.newLine();
            return;
        }
        long code = RoundHalfAway(ReadNumber(group).value);
        if (code < 0 || code > 255)
            throw DosError(dos::IllegalFunctionCall, "the condensed print sequence");
        printer.print(std::string(1, static_cast<char>(code)));
    }
}

void Run::PrintBoxLine() {
    std::string pairs;
    for (int i = 0; i < layout.starCount + 3; ++i)
        pairs += "* ";
    printer.print(pairs);
    printer.newLine();
}

void Run::PrintSideLine() {
    printer.print("* *");
    printer.tab(width() - 5);
    printer.print("* *");
    printer.newLine();
}

void Run::PrintTitleLine(const std::string& titleText) {
    place = runplace::TitleLine;
    if (!titleMarked)
        mark({PrintMark::Title, 0, titleText});
    titleMarked = true;
    printer.print("* *");
    printer.tab(static_cast<int>(RoundHalfAway(width() - 40 - titleText.size() * 0.5)));
    printer.print(titleText);
    printer.tab(width() - 5);
    printer.print("* *");
    printer.newLine();
    place = runplace::SideLine;
    PrintSideLine();
}

void Run::PrintTitleBlock() {
    message("11, Printing Program Title");
    untilTaken(runplace::BoxLine, [&] { PrintBoxLine(); });
    untilTaken(runplace::BoxLine, [&] { PrintBoxLine(); });
    place = runplace::SideLine;
    PrintSideLine();
    place = runplace::NameLine;
    printer.print("* *");
    printer.tab(width() - 50);
    printer.print("Program: ");
    printer.print(fileName);
    printer.tab(width() - 5);
    printer.print("* *");
    printer.newLine();
    place = runplace::SideLine;
    PrintSideLine();

    // The title lines among the lines up to 25, and the exit statement of
    // line 25. A file without lines has neither.
    std::string exitText;
    bool hasExit = false;
    bool more = !SourceAtEnd(*source);
    while (more) {
        if (!readLineAhead(runplace::TitleScan))
            break;
        const SourceLineView& r = lineRead;
        more = !r.atEnd;
        if (r.line.empty())
            continue;
        SourceLine line = SplitLineNumber(r.line);
        if (line.lineNumberField > "   25")
            break;
        std::string_view text = line.lineText;
        if (text.compare(0, 7, "ZTITLE$") == 0) {
            size_t q = text.find('"');
            q = q == std::string_view::npos ? 0 : q + 1;
            // Up to but not including the last character, the closing quote;
            // a quote in the last place leaves no title at all.
            std::string title(q + 1 <= text.size() ? text.substr(q, text.size() - q - 1) : "");
            PrintTitleLine(title);
        }
        if (line.lineNumberField == "   25") {
            if (text.compare(0, 3, "END") == 0) {
                exitText = "END";
                hasExit = true;
            } else if (text.compare(0, 5, "CHAIN") == 0) {
                exitText = text;
                hasExit = true;
            }
            break;
        }
    }

    untilTaken(runplace::BoxLine, [&] { PrintBoxLine(); });
    untilTaken(runplace::BoxLine, [&] { PrintBoxLine(); });
    place = runplace::TimeLine;
    printer.tab(width() - 22);
    printer.print(ctx.machine.clock.time());
    printer.tab(width() - 10);
    printer.print(kit.call.todayText);
    printer.newLine();
    if (hasExit) {
        place = runplace::ExitLine;
        std::string x = "Program Exit = " + exitText;
        printer.newLine();
        printer.tab(width() - static_cast<int>(x.size()) - 2);
        printer.print(x);
        printer.newLine();
        printer.newLine();
    }
}

// The heading straight into the printer's room, where it has room and
// the page number stays on the line; false when it does not.
bool Run::PrintHeadingInRoom(const std::string& time) {
    Heading& h = heading;
    if (h.time != time || h.fileName != fileName || h.today != kit.call.todayText ||
        h.width != printer.width()) {
        StringPrinter to;
        PrinterStream s(to);
        s.setWidth(printer.width());
        PrintHeadingStart(s, time);
        h = {fileName, kit.call.todayText, time, std::move(to.bytes), printer.width(), s.column()};
    }
    // printNumber's text of a page number, and its way onto the line.
    if (pageNo < 1 || pageNo >= 10000000)
        return false;
    char number[10];
    char* numberEnd = number + sizeof number;
    char* n = numberEnd;
    *--n = ' ';
    for (int v = pageNo; v > 0; v /= 10)
        *--n = static_cast<char>('0' + v % 10);
    *--n = ' ';
    int numberSize = static_cast<int>(numberEnd - n);
    // As the stream prints it: on the line; when it fills the rest of the
    // line, which then ends by itself; or on a new line when the rest is too
    // short. A number wider than the line goes the usual way.
    bool before = false, after = false;
    if (h.width != PrinterStream::NoBreak && numberSize >= h.width - h.column) {
        if (numberSize == h.width - h.column)
            after = true;
        else if (h.column != 0 && numberSize < h.width)
            before = true;
        else
            return false;
    }
    Printer& device = printer.device();
    size_t size = h.bytes.size() + (before || after ? 2 : 0) + numberSize + 4;
    if (printer.column() != 0 || device.roomSize() <= size)
        return false;
    uint8_t* at = device.roomStart();
    std::memcpy(at, h.bytes.data(), h.bytes.size());
    at += h.bytes.size();
    if (before)
        at[0] = '\r', at[1] = '\n', at += 2;
    std::memcpy(at, n, numberSize);
    at += numberSize;
    if (after)
        at[0] = '\r', at[1] = '\n', at += 2;
    std::memcpy(at, "\r\n\r\n", 4);
    device.filled(size);
    return true;
}

void Run::PageBreak() {
    int saved = place;
    formFeedAndNewLine(runplace::PageFormFeed);
    layout.lineCount = 3;
    ++pageNo;
    place = runplace::Heading;
    std::string time = ctx.machine.clock.time();
    if (PrintHeadingInRoom(time)) {
        place = saved;
        return;
    }
    try {
        PrintHeadingStart(printer, time);
        printer.printNumber(pageNo);
        printer.newLine();
        printer.newLine();
    } catch (const DosError& e) {
        // A printer that does not answer loses the rest of the heading.
        if (e.code() != dos::DeviceTimeout)
            throw;
    }
    place = saved;
}

void Run::PrintCodeLine(SourceLine& line, size_t readable, bool plain) {
    place = runplace::Statement;
    CodeLineInRoom done;
    PrintCodeLineInRoom(layout, line, readable, PageLines, done, plain);
    if (done.all)
        return;
    MarkLineText(line, readable);
    if (!done.started)
        StartCodeLine(layout, line);
    StatementCutter cutter(line, laterStatements);
    if (done.started)
        ResumeCutterAt(cutter, done.nextStart);
    for (;;) {
        place = runplace::Statement;
        NextStatement(cutter, statement);
        PrintStatement(layout, statement);
        if (statement.isLast)
            return;
        if (layout.lineCount >= PageLines)
            PageBreak();
    }
}

// The program's name, and the numbers of the lines its listing prints:
// the reading of ListProgramLines without the printing.
void Run::MarkProgram() {
    titleMarked = false;
    mark({PrintMark::Program, 0, fileName});
    const SelectedProgram& entry = ctx.programs.entry[ctx.programNo];
    std::vector<int> listed;
    openSource(runplace::OpenSource);
    while (!SourceAtEnd(*source)) {
        if (!readLineAhead(runplace::ReadSource))
            break;
        const SourceLineView& r = lineRead;
        if (!r.line.empty()) {
            SplitLineNumber(r.line, r.readable, sourceLine);
            if (Before(entry.endingLine, sourceLine.lineNumberField))
                break;
            int n = LineNumberOf(sourceLine.lineNumberField);
            if (!Before(sourceLine.lineNumberField, entry.beginningLine) && n >= 0)
                listed.push_back(n);
        }
        if (r.atEnd)
            break;
    }
    source.reset();
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    mark({PrintMark::ListedLines, 0, {}, listed.data(), listed.size()});
}

void Run::ListProgramLines() {
    const SelectedProgram& entry = ctx.programs.entry[ctx.programNo];
    if (SourceAtEnd(*source))
        return;
    screenChanged = true;
    // The range's bounds as keys, where both are short enough to be.
    uint64_t from = OrderKey(entry.beginningLine), to = OrderKey(entry.endingLine);
    bool keyed = entry.beginningLine.size() <= 7 && entry.endingLine.size() <= 7;
    for (;;) {
        checkForStop();
        const SourceLineView& r = readLine(runplace::ReadSource);
        if (r.line.empty()) {
            if (r.atEnd)
                return;
            continue;
        }
        // The marks only for a code line that needs them (PrintCodeLine).
        SplitLineNumberField(r.line, r.readable, sourceLine);
        SourceLine& line = sourceLine;
        int lineNumber = -1;
        if (xref) {
            lineNumber = FieldLineNumber(line.lineNumberField);
            NoteProgramLine(*xref, lineNumber);
        }
        ctx.machine.screen.setCursorVisible(false);
        uint64_t key = FieldKey(line.lineNumberField.data());
        if (keyed ? key < from : Before(line.lineNumberField, entry.beginningLine)) {
            progress(Progress::Reading, line.lineNumberField);
            if (r.atEnd)
                return;
            continue;
        }
        if (keyed ? to < key : Before(entry.endingLine, line.lineNumberField)) {
            if (xref && !r.atEnd)
                NoteRemainingLines();
            return;
        }
        progress(Progress::Printing, line.lineNumberField);
        if (IsRemarkLine(line)) {
            place = runplace::RemarkLine;
            if (!PrintRemarkLineInRoom(layout, line, r.plain))
                PrintRemarkLine(layout, line);
        } else {
            PrintCodeLine(line, r.readable - static_cast<size_t>(line.lineText.data() - r.line.data()),
                          r.plain);
        }
        if (xref)
            NoteListedLine(*xref, lineNumber, line.lineText, XrefReadable(r, line.lineText));
        if (r.atEnd)
            return;
        if (layout.lineCount >= PageLines)
            PageBreak();
    }
}

// Behind the range the lines are only counted in, to tell the targets
// that exist; a line too long or the damage of a binary program, which the
// listing does not reach, ends the look (the lines behind it are unknown).
void Run::NoteRemainingLines() {
    while (!sourceAtEnd) {
        checkForStop();
        if (!readLineAhead(runplace::ReadSource))
            return;
        const SourceLineView& r = lineRead;
        if (!r.line.empty() && r.line[0] >= '0' && r.line[0] <= '9')
            NoteProgramLine(*xref, LeadingLineNumber(r.line));
    }
}

// A line of the cross-reference with a reference mark on each line
// number in it: in its sections, the words of digits (a variable's name
// comes first and is passed over).
void Run::PrintMarkedXrefLine(std::string_view text) {
    // A section: its heading, a blank line, its entries (none, it may be)
    // and a blank line.
    if (text == "Line references" || text == "Variables") {
        xrefSection = text[0];
        xrefEntries = false;
    } else if (text.empty()) {
        if (xrefEntries)
            xrefSection = 0;
        xrefEntries = true;
    }
    std::vector<size_t>& stops = layout.stops;
    std::vector<PrintMark>& marks = layout.stopMarks;
    stops.clear();
    marks.clear();
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = xrefSection == 'V' && !text.empty() && text[0] != ' ' ? text.find(' ') : 0;
    for (; xrefSection && i < text.size(); ++i) {
        if (!isDigit(text[i]) || (i > 0 && text[i - 1] != ' '))
            continue;
        size_t end = i;
        int n = 0;
        for (; end < text.size() && isDigit(text[end]) && n < 100000; ++end)
            n = n * 10 + (text[end] - '0');
        if (end < text.size() && text[end] != ' ' && text[end] != '?')
            continue;
        stops.push_back(i);
        marks.push_back({PrintMark::ReferenceStart, n});
        stops.push_back(end);
        marks.push_back({PrintMark::ReferenceEnd});
        i = end;
    }
    printer.print(text, stops.data(), stops.size(), [&](size_t k) { mark(marks[k]); });
}

void Run::PrintCrossReference() {
    place = runplace::CrossReference;
    PageBreak();
    mark({PrintMark::CrossReference});
    xrefSection = 0;
    // A page of its lines goes faster than a key is pressed: the keyboard
    // is looked at once a page.
    checkForStop();
    ForEachCrossReferenceLine(*xref, width(), [this](std::string_view block, size_t count) {
        if (count > 0) {
            // A line as long as the width comes alone: the printer ends it at
            // every width's end as well.
            size_t length = block.size() - 2;
            int w = printer.width();
            int lines = count > 1 || w == PrinterStream::NoBreak || length < size_t(w)
                            ? int(count)
                            : int(length / size_t(w)) + 1;
            if (layout.lineCount + lines > PageLines) {
                checkForStop();
                PageBreak();
            }
            place = runplace::CrossReference;
            layout.lineCount += lines;
            // Its lines hold no control codes: with room offered, lines short
            // of the width are copied there as they are.
            uint8_t* to = nullptr;
            if (!layout.marks && printer.column() == 0 &&
                (count > 1 || block.size() < size_t(printer.width()) + 2))
                to = printer.device().roomFor(block.size());
            if (to) {
                std::memcpy(to, block.data(), block.size());
            } else {
                for (size_t at = 0, end; at < block.size(); at = end + 2) {
                    end = block.find("\r\n", at);
                    std::string_view text = block.substr(at, end - at);
                    if (layout.marks)
                        PrintMarkedXrefLine(text);
                    else
                        printer.print(text);
                    printer.newLine();
                }
            }
        }
        return size_t(std::max(PageLines - layout.lineCount, 1));
    });
    if (ctx.missingTarget)
        for (const CrossReference::Reference& m : MissingTargets(*xref))
            ctx.missingTarget(fileName, m.from, m.target);
    xref.reset();
}

void Run::EndProgramListing() {
    if (layout.remarkFrameOpen) {
        place = runplace::RemarkFrameEnd;
        CloseRemarkFrame(layout, false);
        layout.remarkFrameOpen = false;
    }
    if (xref)
        PrintCrossReference();
    formFeedAndNewLine(runplace::ProgramFormFeed);
    layout.indent = 0;
}

void Run::ReportNotFound() {
    place = runplace::NotFoundReport;
    // Its page is its own in an outline too.
    mark({PrintMark::Program, 0, fileName});
    for (int i = 0; i < 20; ++i)
        printer.newLine();
    printer.print(std::string(79, '!'));
    printer.newLine();
    printer.print("Program = ");
    printer.print(fileName);
    printer.print(" Not Found");
    printer.newLine();
    printer.print(std::string(79, '!'));
    printer.newLine();
    formFeedAndNewLine(runplace::ProgramFormFeed);
    layout.indent = 0;
}

void Run::ListProgram() {
    sourceAtEnd = false;
    kept.reset();
    ShowProgramSummary(ctx);
    fileName = fileNameOf(ctx);
    try {
        openSource(runplace::OpenSource);
    } catch (const DosError& e) {
        if (e.code() != dos::FileNotFound)
            throw;
        ReportNotFound();
        return;
    }
    layout.lineCount = FirstPageLineCount;
    layout.remarkFrameOpen = false;
    pageNo = 1;
    if (layout.marks) {
        source.reset();
        MarkProgram();
        openSource(runplace::OpenSource);
    }
    PrintTitleBlock();
    source.reset();
    openSource(runplace::ReopenSource);
    place = runplace::TitleBlockEnd;
    printer.newLine();
    if (ctx.crossReference)
        xref = std::make_unique<CrossReference>();
    ListProgramLines();
    showProgress();
    source.reset();
    kept.reset();
    EndProgramListing();
}

}  // namespace

std::string DialogueFileName(const ListerContext& ctx) {
    const std::string& name = ctx.programs.entry[ctx.programNo].programName;
    return name.find('.') != std::string::npos ? name : name + ctx.options.extension;
}

void ListingRun(ListerContext& ctx) { ListingRun(ctx, DialogueFileName); }

void ListingRun(ListerContext& ctx, const FileNameRule& fileNameOf, bool closesPrinter) {
    Run run(ctx, fileNameOf);
    try {
        run.PrinterSetUp();
        for (ctx.programNo = 1; ctx.programNo <= SelectedPrograms::Size; ++ctx.programNo) {
            if (ctx.programs.entry[ctx.programNo].programName == "99")
                break;
            run.ListProgram();
        }
        run.place = runplace::RunFormFeed;
        try {
            run.printer.print(ctx.kit.call.formFeed);
        } catch (const DosError& e) {
            if (e.code() != dos::DeviceTimeout)
                throw;
        }
        // The printer may hold the last bytes back until it is closed: they
        // go out here, where a printer that cannot take them is reported
        // as any other printer failure of the run.
        run.place = runplace::PrinterClose;
        if (closesPrinter)
            ctx.machine.printer.close();
    } catch (const DosError& e) {
        run.source.reset();
        run.showProgress();
        UnexpectedErrorReport(ctx, e, run.place);
    }
    KitCallFunction(ctx.kit, kitfn::EndProgram);
}
