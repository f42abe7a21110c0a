#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lister/error_report.hh"
#include "lister/lister_context.hh"
#include "lister/listing_run.hh"
#include "platform/fakes.hh"

// The listing run on a fake machine, with the options of the delivered
// QRVOPT: .BAS, 1 to 65529, condensed off, 80 / 132 columns, 3 and 2.
struct ListingFixture {
    ListingFixture() {
        KitStartUp(ctx.kit);
        ListerOptions& o = ctx.options;
        o.extension = ".BAS";
        o.beginningLineDefault = "1";
        o.endingLineDefault = "65529";
        o.condensedPrint = "OFF";
        o.maxLineStandard = "80";
        o.maxLineCondensed = "132";
        o.indentPerLevel = "3";
        o.indentMultiLine = "2";
        o.condensedSequence = "027015";
        o.integer = {80, 132, 3, 2};
    }

    // Adds a program to SelectedPrograms; the list ends behind it.
    void select(const std::string& name, const std::string& from = "    1",
                const std::string& to = "65529") {
        ctx.programs.entry.at(++selected) = {name, from, to};
        if (selected < SelectedPrograms::Size)
            ctx.programs.entry.at(selected + 1) = {"99", "", ""};
    }

    // Runs the listing; the exit status of the program.
    int run() {
        try {
            ListingRun(ctx);
        } catch (const ProgramExit& e) {
            return e.status;
        }
        ADD_FAILURE() << "the listing run returned";
        return -1;
    }

    std::string screenText() const {
        std::string all;
        for (int row = 1; row <= Screen::Rows; ++row)
            all += fake.screen.rowText(row) + "\n";
        return all;
    }

    FakeMachine fake;
    ListerContext ctx{fake.machine};
    int selected = 0;
};

// Option sets that shape the printed lines differently: the delivered
// ones, condensed print, a narrow line with deep indentation, lines
// without a break, and indentations below 0 (from an options file edited
// by hand), which tab back over the line number.
inline void ShapeOptions(ListerOptions& o, int set) {
    switch (set) {
    case 1:
        o.condensedPrint = "ON";
        break;
    case 2:
        o.integer.maxLineStandard = 30;
        o.integer.indentPerLevel = 5;
        o.integer.indentMultiLine = 0;
        break;
    case 3:
        o.integer.maxLineStandard = 0;
        break;
    case 4:
        // As an options file may hold them: the indentation goes below 0,
        // and the text to column 1 (a TAB below 1 is a TAB to 1).
        o.integer.indentPerLevel = -20;
        o.integer.indentMultiLine = -7;
        break;
    case 5:
        o.integer.indentPerLevel = -3;
        o.integer.indentMultiLine = -20;
        break;
    }
}
constexpr int ShapeOptionSets = 6;

// The bytes a listing of `program` prints with option set `set`, on a
// printer that offers room of `roomSize` bytes (0: none, so that every
// text goes through the printer stream's calls).
inline std::string ListedBytes(const std::string& program, int set, size_t roomSize) {
    ListingFixture t;
    ShapeOptions(t.ctx.options, set);
    t.fake.printer.offerRoomOf(roomSize);
    t.fake.drives.put("A:F.BAS", program);
    t.select("F");
    EXPECT_EQ(t.run(), 0);
    return t.fake.printer.bytes;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string GoldenDir() { return std::string(QRV_SOURCE_DIR) + "/tests/lister/golden/"; }
