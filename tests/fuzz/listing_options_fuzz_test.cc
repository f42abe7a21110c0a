// Listings with option values of any kind an options file may hold (widths,
// indentations and condensed print beyond what the dialogue lets through,
// below 0, 16-bit limits), with and without the cross-reference: written
// straight into the printer's room they print the bytes the printer stream
// prints, and the run ends as a listing does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.hh"
#include "lister/listing_fixture.hh"

namespace fs = std::filesystem;

namespace {

// Each case draws options, a program and a room size, lists the program twice through List, and
// compares the two Outcomes. The run with room 0 is the reference for the run with the drawn room.
// Programs() reads its files once, on first use, and the cases share that list. Each List call
// builds its own fixture, so the two runs have only their inputs in common. A case returns an
// empty string when they agree, otherwise the options with what differed.
const std::vector<std::string>& Programs() {
    static const std::vector<std::string> programs = [] {
        std::vector<std::string> p;
        for (const char* name : {"LOAN.BAS", "TABLES.BAS", "MENU.BAS"})
            p.push_back(ReadWholeFile(std::string(QRV_SOURCE_DIR) + "/data/" + name));
        for (const char* name : {"statements", "remarks", "loops", "wrapping", "titled", "pages"})
            p.push_back(ReadWholeFile(GoldenDir() + name + ".bas"));
        // A variable set to nothing counts as unset, so the compiled-in folder is used then too.
        const char* corpusDir = std::getenv("QRV_CORPUS_DIR");
        fs::path corpus = fs::path(corpusDir && *corpusDir ? corpusDir : QRV_CORPUS_DIR) / "ascii";
        std::error_code ec;
        std::vector<fs::path> found;
        // With ec given, a folder that can't be opened yields no entries instead of throwing, and
        // the named programs alone remain.
        for (auto& e : fs::directory_iterator(corpus, ec))
            found.push_back(e.path());
        // Directory order is unspecified; sorted, the same files give the same sample and the same
        // index for each program.
        std::sort(found.begin(), found.end());
        for (size_t i = 0; i < found.size(); i += 7)
            p.push_back(ReadWholeFile(found[i].string()));
        return p;
    }();
    return programs;
}

// Half the draws come from Edges, the rest from 0 up to usualHigh, which must itself fit 16 bits
// or the cast would change the value.
int16_t OddNumber(fuzz::Rng& rng, int usualHigh) {
    static const int16_t Edges[] = {-32768, -32767, -300, -26, -11, -5, -4, -1, 0, 1, 2, 3,
                                    9, 10, 25, 26, 40, 50, 51, 79, 80, 81, 131, 132, 254,
                                    255, 256, 300, 301, 999, 32767};
    return rng.chance(0.5) ? rng.pick(Edges) : static_cast<int16_t>(rng.between(0, usualHigh));
}

struct Outcome {
    std::string bytes;
    int status;
};

Outcome List(const std::string& program, const ListerOptions& options, bool xref, size_t room) {
    ListingFixture t;
    t.ctx.options = options;
    t.ctx.crossReference = xref;
    t.fake.printer.offerRoomOf(room);
    t.fake.drives.put("A:F.BAS", program);
    t.select("F");
    // Run before the return: braces evaluate left to right, so calling run() inside them would
    // copy the bytes while still empty.
    int status = t.run();
    return {t.fake.printer.bytes, status};
}

}  // namespace

TEST(ListingOptionsFuzz, AnyOptionsPrintTheSameBytesIntoTheRoom) {
    fuzz::EachCase("listing options", 600, [](fuzz::Rng& rng) {
        ListerOptions o = ListingFixture().ctx.options;
        // Works out at OFF in 50% of cases, ON in 40% and MAYBE, which is neither, in 10%.
        o.condensedPrint = rng.chance(0.5) ? "OFF" : rng.chance(0.8) ? "ON" : "MAYBE";
        o.integer.maxLineStandard = rng.chance(0.3) ? OddNumber(rng, 300) : int16_t(80);
        o.integer.maxLineCondensed = rng.chance(0.3) ? OddNumber(rng, 300) : int16_t(132);
        o.integer.indentPerLevel = rng.chance(0.6) ? OddNumber(rng, 25) : int16_t(3);
        o.integer.indentMultiLine = rng.chance(0.6) ? OddNumber(rng, 10) : int16_t(2);
        static const char* const Sequences[] = {"027015", "", "015", "   027", "027015027015027", "abc", "255000"};
        o.condensedSequence = rng.pick(Sequences);
        const std::string& program = Programs()[rng.below(Programs().size())];
        bool xref = rng.chance(0.3);
        static const size_t Rooms[] = {1, 23, 97, 300, 1 << 16};
        size_t room = rng.pick(Rooms);
        Outcome plain = List(program, o, xref, 0);
        Outcome roomy = List(program, o, xref, room);
        std::string fault;
        // Checked before the comparison, so a bad status is reported even when both runs share it.
        if (plain.status != 0 && plain.status != 2)
            fault = "ended with status " + std::to_string(plain.status);
        else if (roomy.status != plain.status || roomy.bytes != plain.bytes)
            fault = "into a room of " + std::to_string(room) + ": status " +
                    std::to_string(roomy.status) + " and " + std::to_string(roomy.bytes.size()) +
                    " bytes, against " + std::to_string(plain.status) + " and " +
                    std::to_string(plain.bytes.size());
        if (fault.empty())
            return fault;
        return "widths " + std::to_string(o.integer.maxLineStandard) + "/" +
               std::to_string(o.integer.maxLineCondensed) + ", indents " +
               std::to_string(o.integer.indentPerLevel) + "/" + std::to_string(o.integer.indentMultiLine) +
               ", condensed " + o.condensedPrint + " " + o.condensedSequence +
               (xref ? ", --xref" : "") + ": " + fault;
    });
}
