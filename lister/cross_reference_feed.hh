#pragma once
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "lister/cross_reference.hh"

// The lines listed, read into a cross-reference on threads of their own:
// reading every line costs about as much as listing it, and on other cores
// it costs the listing next to nothing. The lines go over in blocks, every
// other block to each of two readers, whose shares are put together at the
// end; at most a few blocks are on their way at a time, so that the memory
// stays bounded whatever the program's length. A program shorter than a
// block is read at the end without a thread.
class CrossReferenceFeed {
public:
    explicit CrossReferenceFeed(CrossReference& x, size_t blockBytes = 64 * 1024);
    // Stops the thread, leaving the cross-reference unfinished.
    ~CrossReferenceFeed();

    // As NoteListedLine.
    void add(int lineNumber, std::string_view text);
    // Returns when every line added is in the cross-reference; rethrows
    // what the thread met (memory running out).
    void finish();

private:
    struct Reader {
        CrossReference share;
        std::deque<std::string> queue;
        std::thread thread;
    };

    void send();
    void work(Reader& r);
    void endReaders(bool& flag);
    static void read(CrossReference& x, const std::string& block);

    CrossReference& x_;
    size_t blockBytes_;
    std::string block_;
    std::array<Reader, 2> readers_;
    size_t nextReader_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool stopped_ = false;
    bool withoutThread_ = false;
    std::exception_ptr failure_;
};
