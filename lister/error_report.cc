/*
 * Turns a DosError and the number of the place where it arose into a sentence for the user and
 * ends the program with it. StopNotice joins Doing's phrase for the place with the error's own
 * words. UnexpectedErrorReport keeps that sentence in LastNotice before it throws ProgramExit, so
 * that LastStopNotice can still give it once the exception has been caught.
 */
#include "lister/error_report.hh"

#include "lister/listing_run.hh"

namespace {

std::string LastNotice;

const char* Doing(int place) {
    using namespace runplace;
    // The narrow ranges are asked before the wide one, which takes what they leave: 125 is reading
    // the options file, 145 preparing the listing.
    if (place >= 110 && place < 120) return "starting the letter program";
    if (place >= 120 && place < 130) return "reading the options file QRVOPT";
    if (place >= 130 && place < 140) return "saving the options file QRVOPT";
    if (place >= 100 && place < 200) return "preparing the listing";
    switch (place) {
    case PrinterSetUp: return "setting the printer up";
    case OpenSource:
    case ReopenSource: return "opening a program file";
    case TitleScan:
    case ReadSource: return "reading a program file";
    case BoxLine:
    case SideLine:
    case NameLine:
    case TitleLine:
    case TimeLine:
    case ExitLine:
    case TitleBlockEnd: return "printing a title block";
    case Statement:
    case RemarkLine:
    case RemarkFrameEnd: return "printing the listing";
    case PageFormFeed:
    case Heading: return "starting a new page";
    case ProgramFormFeed: return "ending the listing of a program";
    case NotFoundReport: return "printing the report of a missing program";
    case RunFormFeed: return "ending the run";
    case PrinterClose: return "sending the last of the listing to the printer";
    default: return "listing";
    }
}

}  // namespace

std::string StopNotice(const DosError& error, int place) {
    std::string notice = std::string("The lister stopped while ") + Doing(place) + ": " +
                         error.words();
    if (!error.subject().empty())
        notice += " - " + error.subject();
    return notice + ".";
}

const std::string& LastStopNotice() { return LastNotice; }

void UnexpectedErrorReport(ListerContext& ctx, const DosError& error, int place) {
    ScreenStream& s = ctx.kit.screen;
    s.print("ERR= ");
    s.printNumber(error.code());
    s.print("  ERL= ");
    s.printNumber(place);
    s.newLine();
    LastNotice = StopNotice(error, place);
    // Word by word, so that the line ends fall between words.
    size_t from = 0;
    while (from < LastNotice.size()) {
        size_t blank = LastNotice.find(' ', from);
        size_t end = blank == std::string::npos ? LastNotice.size() : blank;
        // The blank goes out ahead of a word, not behind it, and is left out in column 0, so that
        // no new line begins with one.
        if (from > 0 && s.column() != 0)
            s.print(" ");
        s.print(std::string_view(LastNotice).substr(from, end - from));
        // Behind the last word this is one past the size, which ends the loop.
        from = end + 1;
    }
    s.newLine();
    throw ProgramExit{2};
}
