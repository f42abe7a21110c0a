#include "lister/cross_reference_feed.hh"

#include <cstring>
#include <system_error>

namespace {

// Blocks on their way to each reader at most: enough to keep it busy.
constexpr size_t MostBlocks = 2;

// A line in a block: its number and text length, then the text.
struct Header {
    int lineNumber;
    uint32_t length;
};

}  // namespace

CrossReferenceFeed::CrossReferenceFeed(CrossReference& x, size_t blockBytes)
    : x_(x), blockBytes_(blockBytes) {
    block_.reserve(blockBytes_ + 256);
}

CrossReferenceFeed::~CrossReferenceFeed() { endReaders(stopped_); }

// Sets `flag` (stopped_: at once, closed_: when their blocks are read)
// and waits for the readers to end.
void CrossReferenceFeed::endReaders(bool& flag) {
    {
        std::lock_guard lock(mutex_);
        flag = true;
    }
    changed_.notify_all();
    for (Reader& r : readers_)
        if (r.thread.joinable())
            r.thread.join();
}

void CrossReferenceFeed::add(int lineNumber, std::string_view text) {
    Header h{lineNumber, uint32_t(text.size())};
    block_.append(reinterpret_cast<const char*>(&h), sizeof h).append(text);
    if (block_.size() >= blockBytes_)
        send();
}

void CrossReferenceFeed::send() {
    Reader& r = readers_[nextReader_];
    nextReader_ ^= 1;
    if (!r.thread.joinable() && !withoutThread_) {
        try {
            r.thread = std::thread([this, &r] { work(r); });
        } catch (const std::system_error&) {
            withoutThread_ = true;  // no thread to be had: the lines are read here
        }
    }
    if (withoutThread_) {
        read(r.share, block_);
        block_.clear();
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return r.queue.size() < MostBlocks || failure_; });
    if (!failure_)
        r.queue.push_back(std::move(block_));
    lock.unlock();
    changed_.notify_all();
    block_ = std::string();
    block_.reserve(blockBytes_ + 256);
}

void CrossReferenceFeed::work(Reader& r) {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || closed_ || !r.queue.empty(); });
        if (stopped_ || r.queue.empty())
            return;
        std::string block = std::move(r.queue.front());
        r.queue.pop_front();
        lock.unlock();
        changed_.notify_all();
        try {
            read(r.share, block);
        } catch (...) {
            std::lock_guard relock(mutex_);
            failure_ = std::current_exception();
            for (Reader& each : readers_)
                each.queue.clear();
            changed_.notify_all();
            return;
        }
    }
}

void CrossReferenceFeed::read(CrossReference& x, const std::string& block) {
    for (size_t at = 0; at < block.size();) {
        Header h;
        std::memcpy(&h, block.data() + at, sizeof h);
        at += sizeof h;
        NoteListedLine(x, h.lineNumber, std::string_view(block).substr(at, h.length));
        at += h.length;
    }
}

void CrossReferenceFeed::finish() {
    endReaders(closed_);
    if (failure_)
        std::rethrow_exception(failure_);
    // The last block behind the others of the reader whose turn it is.
    read(readers_[nextReader_].share, block_);
    block_.clear();
    for (Reader& r : readers_)
        MergeCrossReference(x_, std::move(r.share));
}
