/*
 * Composes the maillist letter as a list of lines and sends it to the printer. The caller turns
 * the system date into words with LetterDate, passes it with the form's values to LetterLines, and
 * hands the result to PrintLetter. Composing touches no device, so a bad month fails before a byte
 * is sent.
 */
#include "letter/letter_text.hh"

#include <algorithm>

#include "kit/basic_number.hh"
#include "kit/publisher.hh"
#include "platform/dos_error.hh"

namespace {

// Entry 0 is a filler so that months index from 1; each name carries the blank that precedes the
// day.
constexpr std::array<const char*, 13> MonthName = {
    "",        "January ", "February ", "March ",     "April ",   "May ",      "June ",
    "July ",   "August ",  "September ", "October ", "November ", "December "};

constexpr int SubscriptOutOfRange = 9;

std::string AtColumn20(const std::string& text) { return std::string(19, ' ') + text; }

void Empty(std::vector<std::string>& lines, int count) {
    lines.insert(lines.end(), count, std::string());
}

}  // namespace

std::string LetterDate(std::string_view systemDate) {
    long month = RoundHalfAway(ReadNumber(systemDate.substr(0, 2)).value);
    if (month < 1 || month > 12)
        throw DosError(SubscriptOutOfRange, "month");
    // "07-04-1982" becomes "July 04, 1982": the day keeps its leading zero. The min calls hold the
    // offset within the text, since substr throws beyond its end; a short date just yields empty
    // parts.
    std::string_view day = systemDate.substr(std::min<size_t>(3, systemDate.size()), 2);
    std::string_view year = systemDate.substr(std::min<size_t>(6, systemDate.size()));
    return std::string(MonthName[month]) + std::string(day) + ", " + std::string(year);
}

std::vector<std::string> LetterLines(const std::array<std::string, 16>& formValue,
                                     const std::string& date, const std::string& formFeed) {
    std::vector<std::string> lines;
    Empty(lines, 5);
    lines.push_back(date);
    Empty(lines, 2);
    lines.push_back(publisher::Name);
    lines.push_back(publisher::PostBox);
    lines.push_back(publisher::City);
    Empty(lines, 2);
    lines.push_back("Dear Sirs,");
    Empty(lines, 1);
    lines.push_back("I have received a copy of your Quorvel Lister.");
    Empty(lines, 1);
    lines.push_back(" __ ");
    lines.push_back("|__|  Please place my name on your maillist.");
    Empty(lines, 1);
    lines.push_back(AtColumn20(formValue[1]));
    lines.push_back(AtColumn20(formValue[2]));
    lines.push_back(AtColumn20(formValue[3]));
    // Only the fourth form line is dropped when blank; the first three are printed even if empty.
    if (formValue[4] != "" && formValue[4] != " ")
        lines.push_back(AtColumn20(formValue[4]));
    Empty(lines, 1);
    lines.push_back(" __ ");
    lines.push_back("|__|  I'm enclosing a donation. ($15 suggested).");
    Empty(lines, 2);
    lines.push_back(AtColumn20("Thank You."));
    Empty(lines, 4);
    lines.push_back(AtColumn20(std::string(20, '_')));
    lines.push_back(AtColumn20(formValue[1]));
    Empty(lines, 2);
    lines.push_back("Feedback comments (handwritten ok):");
    lines.push_back(formFeed);
    lines.push_back(formFeed);
    return lines;
}

void PrintLetter(Printer& device, const std::vector<std::string>& lines) {
    PrinterStream printer(device);
    for (size_t i = 0; i < lines.size(); ++i) {
        bool last = i + 1 == lines.size();
        // A printer that holds bytes back would otherwise meet a time-out on
        // an earlier line only while the last one goes out.
        if (last)
            if (int status = device.deliver())
                throw DosError(status);
        // The deliver call stands outside this try, so a time-out it reports for earlier lines is
        // thrown on. Only one met while sending the last line, a form feed entry, is let pass.
        try {
            printer.print(lines[i]);
            printer.newLine();
        } catch (const DosError& e) {
            if (last && e.code() == dos::DeviceTimeout)
                return;
            throw;
        }
    }
}
