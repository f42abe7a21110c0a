#pragma once
#include <string>
#include <string_view>

#include "platform/devices.hh"

// A file whose bytes are all in memory: standard input read whole, the
// files of the in-memory drives, a text read back as a file would be.
class MemoryFile : public InputFile {
public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    int get() override { return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_++]) : -1; }
    int peek() override { return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_]) : -1; }
    std::string_view ahead() override { return std::string_view(bytes_).substr(pos_); }
    void take(size_t n) override { pos_ += n; }

private:
    std::string bytes_;
    size_t pos_ = 0;
};
