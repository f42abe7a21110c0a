#pragma once
#include <functional>
#include <string>

#include "lister/lister_context.hh"

// The listing run over SelectedPrograms: printer set-up, then each program
// with its title block, body and page headings. Ends the program through
// EndProgram (throws ProgramExit), the Ctrl-C stop or the error report.
void ListingRun(ListerContext& ctx);

// The name the file of entry `ctx.programNo` is opened (behind `drive`) and
// printed under. The dialogue's rule: the program name, with the extension
// option added when the name holds no period.
using FileNameRule = std::function<std::string(const ListerContext&)>;
std::string DialogueFileName(const ListerContext& ctx);
// The same run with another naming rule (the batch front end's). A run
// after which more runs print on the same printer leaves it open.
void ListingRun(ListerContext& ctx, const FileNameRule& fileNameOf, bool closesPrinter = true);

// Where an error can arise during the run, for the report's "ERL=".
namespace runplace {
constexpr int PrinterSetUp = 200;
constexpr int OpenSource = 210;
constexpr int ReopenSource = 211;
constexpr int TitleScan = 220;
constexpr int BoxLine = 230;
constexpr int SideLine = 231;
constexpr int NameLine = 232;
constexpr int TitleLine = 233;
constexpr int TimeLine = 234;
constexpr int ExitLine = 235;
constexpr int TitleBlockEnd = 236;
constexpr int ReadSource = 240;
constexpr int Statement = 250;
constexpr int RemarkLine = 251;
constexpr int RemarkFrameEnd = 252;
constexpr int PageFormFeed = 260;
constexpr int Heading = 261;
constexpr int ProgramFormFeed = 270;
constexpr int NotFoundReport = 280;
constexpr int RunFormFeed = 290;
constexpr int PrinterClose = 291;
}  // namespace runplace
