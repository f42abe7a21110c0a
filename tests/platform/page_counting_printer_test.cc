/*
 * Checks that a page counter placed in front of a printer changes nothing the caller or the target
 * can see. The same listing goes to a bare fake and to an equal fake behind the counter, with
 * various amounts of room and points of refusal. Print gathers the statuses into one string, so a
 * single comparison covers them all.
 */
#include "platform/page_counting_printer.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/fakes.hh"

namespace {

// What a listing does to its printer: blocks, bytes, writes into the room
// offered by both of its ways, and marks. The statuses it got, in order.
std::string Print(Printer& p) {
    std::string statuses;
    auto block = [&](const std::string& s) {
        size_t accepted = 0;
        int status = p.sendBlock(reinterpret_cast<const uint8_t*>(s.data()), s.size(), accepted);
        statuses += std::to_string(status) + "/" + std::to_string(accepted) + " ";
    };
    // The bytes are copied after roomFor has returned and no call reports them, so the counter can
    // find their form feeds only later. The last "\f" has just deliver() behind it.
    auto intoRoom = [&](const std::string& s) {
        if (uint8_t* to = p.roomFor(s.size()))
            std::copy(s.begin(), s.end(), to);
        else
            block(s);
    };
    // Here the bytes are written first and filled() reports them. With 12 bytes of room, the 13 of
    // this listing's "20 GOTO 10\r\n\f" go as a block instead.
    auto writeThenCount = [&](const std::string& s) {
        if (p.roomSize() > s.size()) {
            std::copy(s.begin(), s.end(), p.roomStart());
            p.filled(s.size());
        } else {
            block(s);
        }
    };
    block("TITLE\r\n\f");
    intoRoom("10 PRINT\r\n");
    p.mark(PrintMark(PrintMark::Line, 20));
    writeThenCount("20 GOTO 10\r\n\f");
    statuses += std::to_string(p.send('\f')) + " ";
    p.flush();
    block(std::string(300, 'x') + "\f" + std::string(40, 'y') + "\f");
    intoRoom("\f");
    statuses += std::to_string(p.deliver());
    return statuses;
}

TEST(PageCountingPrinter, PassesEverythingOnAndCountsThePagesTaken) {
    struct Case {
        size_t room;
        size_t refusedAt;  // -1: none
    } cases[] = {{0, size_t(-1)}, {1, size_t(-1)},  {12, size_t(-1)}, {65536, size_t(-1)},
                 {0, 7},          {0, 28},          {12, 35},         {65536, 330}};
    for (const Case& c : cases) {
        FakePrinter direct, behind;
        for (FakePrinter* f : {&direct, &behind}) {
            f->takeMarks = true;
            f->offerRoomOf(c.room);
            if (c.refusedAt != size_t(-1))
                f->failAt(c.refusedAt, 27, 1);
        }
        PageCountingPrinter counter(behind);
        EXPECT_TRUE(counter.takesMarks());
        std::string wanted = Print(direct);
        EXPECT_EQ(Print(counter), wanted) << c.room << " " << c.refusedAt;
        EXPECT_EQ(behind.bytes, direct.bytes) << c.room << " " << c.refusedAt;
        ASSERT_EQ(behind.marks.size(), 1u);
        EXPECT_EQ(behind.marks[0].at, direct.marks[0].at);
        // The expected count comes from the bytes the bare printer holds, so a form feed it
        // refused is no page. The whole listing sends six.
        EXPECT_EQ(counter.pages(), size_t(std::count(direct.bytes.begin(), direct.bytes.end(), '\f')))
            << c.room << " " << c.refusedAt;
    }
    // A target that stalls is told as the printer behind tells it.
    FakePrinter stalling;
    stalling.takesOnly = 2;
    PageCountingPrinter counter(stalling);
    // All three sends report 0 even with takesOnly at 2; the stall shows only in deliver(), as 24.
    EXPECT_EQ(counter.send('A') + counter.send('B') + counter.send('C'), 0);
    EXPECT_EQ(counter.deliver(), 24);
}

}  // namespace
