#include "lister/cross_reference_feed.hh"

#include <cstring>
#include <system_error>

namespace {

// Blocks on their way at most: enough to keep the reader busy.
constexpr size_t MostBlocks = 4;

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

CrossReferenceFeed::~CrossReferenceFeed() {
    if (!reader_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void CrossReferenceFeed::add(int lineNumber, std::string_view text) {
    Header h{lineNumber, uint32_t(text.size())};
    block_.append(reinterpret_cast<const char*>(&h), sizeof h).append(text);
    if (block_.size() >= blockBytes_)
        send();
}

void CrossReferenceFeed::send() {
    if (!reader_.joinable() && !withoutThread_) {
        try {
            reader_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            withoutThread_ = true;  // no thread to be had: the lines are read here
        }
    }
    if (withoutThread_) {
        read(block_);
        block_.clear();
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < MostBlocks || failure_; });
    if (!failure_)
        queue_.push_back(std::move(block_));
    lock.unlock();
    changed_.notify_all();
    block_ = std::string();
    block_.reserve(blockBytes_ + 256);
}

void CrossReferenceFeed::work() {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || closed_ || !queue_.empty(); });
        if (stopped_ || queue_.empty())
            return;
        std::string block = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all();
        try {
            read(block);
        } catch (...) {
            std::lock_guard relock(mutex_);
            failure_ = std::current_exception();
            queue_.clear();
            changed_.notify_all();
            return;
        }
    }
}

void CrossReferenceFeed::read(const std::string& block) {
    for (size_t at = 0; at < block.size();) {
        Header h;
        std::memcpy(&h, block.data() + at, sizeof h);
        at += sizeof h;
        NoteListedLine(x_, h.lineNumber, std::string_view(block).substr(at, h.length));
        at += h.length;
    }
}

void CrossReferenceFeed::finish() {
    if (reader_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }
    if (failure_)
        std::rethrow_exception(failure_);
    // The last block, behind all those the thread read.
    read(block_);
    block_.clear();
}
