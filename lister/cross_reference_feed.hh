#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "lister/cross_reference.hh"

// The lines listed, read into a cross-reference on a thread of its own:
// reading every line costs about as much as listing it, and on a second
// core it costs the listing nothing. The lines go over in blocks, at most
// a few on their way at a time, so that the memory stays bounded whatever
// the program's length; a program shorter than a block is read at the end
// without a thread.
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
    void send();
    void work();
    void read(const std::string& block);

    CrossReference& x_;
    size_t blockBytes_;
    std::string block_;
    std::deque<std::string> queue_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool stopped_ = false;
    bool withoutThread_ = false;
    std::exception_ptr failure_;
    std::thread reader_;
};
