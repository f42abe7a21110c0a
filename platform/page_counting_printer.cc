/*
 * Counts form feeds on their way to another printer, whether the bytes come by a call or are
 * written straight into the room lent out. The forwarding methods first settle that room with
 * takeRoom, then call the other printer, then lend its room afresh with giveRoom, so that bytes
 * keep their order.
 */
#include "platform/page_counting_printer.hh"

#include <cstring>

namespace {

size_t FormFeeds(const uint8_t* p, size_t n) {
    size_t count = 0;
    const uint8_t* end = p + n;
    while (p < end && (p = static_cast<const uint8_t*>(std::memchr(p, '\f', size_t(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}

}  // namespace

void PageCountingPrinter::takeRoom() {
    if (!given_)
        return;
    // room() has moved on from given_ by what was written since: 120 bytes further on, 120 are
    // searched and reported to filled().
    size_t n = static_cast<size_t>(room() - given_);
    pages_ += FormFeeds(given_, n);
    to_.filled(n);
    given_ = nullptr;
    offerRoom(nullptr, nullptr);
}

void PageCountingPrinter::giveRoom() {
    if (uint8_t* start = to_.roomStart()) {
        given_ = start;
        offerRoom(start, start + to_.roomSize());
    }
}

void PageCountingPrinter::mark(const PrintMark& m) {
    takeRoom();
    to_.mark(m);
    giveRoom();
}

int PageCountingPrinter::send(uint8_t byte) {
    takeRoom();
    int status = to_.send(byte);
    // A refused byte is not counted, so sending it again does not count its page twice.
    if (!status && byte == '\f')
        ++pages_;
    giveRoom();
    return status;
}

int PageCountingPrinter::sendBlockWithoutRoom(const uint8_t* bytes, size_t count,
                                              size_t& accepted) {
    takeRoom();
    int status = to_.sendBlock(bytes, count, accepted);
    // Goes by accepted, not count, even on a failing status.
    pages_ += FormFeeds(bytes, accepted);
    giveRoom();
    return status;
}

void PageCountingPrinter::flush() {
    takeRoom();
    to_.flush();
    giveRoom();
}

int PageCountingPrinter::deliver() {
    takeRoom();
    int status = to_.deliver();
    giveRoom();
    return status;
}

void PageCountingPrinter::close() {
    takeRoom();
    to_.close();
    giveRoom();
}

size_t PageCountingPrinter::pages() {
    takeRoom();
    giveRoom();
    return pages_;
}
