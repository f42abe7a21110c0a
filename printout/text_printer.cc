#include "printout/text_printer.hh"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "platform/dos_error.hh"
#include "platform/file_replace.hh"
#include "printout/page_file.hh"
#include "printout/page_marks.hh"
#include "printout/plain_text.hh"
#include "printout/text_pages.hh"

namespace {

// A file with no name, gone when it is closed, in the folder for temporary
// files: TMPDIR, as other tools take it, or /tmp (tmpfile() takes /tmp even
// where TMPDIR names a roomier place).
std::FILE* TemporaryFile(std::string& folder) {
    const char* tmpdir = std::getenv("TMPDIR");
    folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a name, taken away at once.
        std::string name = folder + "/qrvlist-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "w+");
    if (!file) {
        int err = errno;
        ::close(fd);
        errno = err;
    }
    return file;
}

class TextPrinter : public Printer {
public:
    TextPrinter(const std::string& path, const PdfOptions& options)
        : options_(options), html_(IsHtmlName(path)),
          pages_([this](const MarkedPage& page) { takePage(page); }),
          text_([this](std::string_view page) { write(page); }) {
        if (path != "-")
            file_.emplace(path, options.replace, options.readerWaitMs);
        std::string folder;
        if (html_ && !(body_ = TemporaryFile(folder)))
            throw std::runtime_error("cannot write the printer output " + path +
                                     ": cannot make a temporary file in " + folder + ": " +
                                     std::strerror(errno));
        giveRoom();
    }
    ~TextPrinter() override {
        if (!closed_) {
            try {
                close();
            } catch (const std::exception& e) {
                tell(e.what());
            }
        }
        if (body_)
            std::fclose(body_);
    }

    int send(uint8_t byte) override {
        size_t accepted = 0;
        return sendBlockWithoutRoom(&byte, 1, accepted);
    }
    void flush() override {
        takeRoom();
        giveRoom();
    }
    bool takesMarks() const override { return html_; }
    void mark(const PrintMark& m) override {
        takeRoom();
        if (!status_ && !closed_ && html_)
            pages_.mark(m);
        giveRoom();
    }
    void close() override;
    void discard() {
        closed_ = true;
        if (file_)
            file_->discard();
    }

private:
    // The bytes of a listing go into a buffer offered as room, and are laid
    // out a buffer at a time (or at a mark, which applies behind them).
    static constexpr size_t RoomBytes = 1 << 16;
    void takeRoom() {
        if (!room())
            return;
        size_t n = static_cast<size_t>(room() - room_.get());
        offerRoom(nullptr, nullptr);
        if (n > 0 && !status_ && !closed_)
            print(room_.get(), n);
    }
    void giveRoom() {
        if (!status_ && !closed_)
            offerRoom(room_.get(), room_.get() + RoomBytes);
    }
    int sendBlockWithoutRoom(const uint8_t* bytes, size_t count, size_t& accepted) override {
        takeRoom();
        accepted = 0;
        if (status_ || closed_)
            return status_ ? status_ : dos::DeviceFault;
        print(bytes, count);
        accepted = count;
        giveRoom();
        return status_;
    }

    void print(const uint8_t* bytes, size_t count) {
        if (html_)
            pages_.bytes(bytes, count);
        else
            text_.bytes(bytes, count);
    }
    int pages() const { return html_ ? pages_.layout().pages : text_.pages(); }
    void takePage(const MarkedPage& page);
    void write(std::string_view bytes);
    void writeAfterStop(std::string_view bytes);
    void failed(int err) {
        if (!status_)
            status_ = PrinterStatusFromErrno(err ? err : EIO);
    }
    void tell(const std::string& text) {
        if (options_.notice)
            options_.notice(text);
        else
            std::cerr << program_invocation_short_name << ": " << text << "\n";
    }

    PdfOptions options_;
    bool html_;
    std::optional<PageFile> file_;  // none: standard output
    std::FILE* body_ = nullptr;     // the HTML pages, until the head that lists the programs
    std::unique_ptr<uint8_t[]> room_ = std::make_unique<uint8_t[]>(RoomBytes);
    MarkedPages pages_;  // HTML goes through the page model with its marks
    HtmlPages htmlPages_;
    std::string out_;
    PlainText text_;  // text takes no marks
    int status_ = 0;
    bool closed_ = false;
};

void TextPrinter::write(std::string_view bytes) {
    if (status_)
        return;
    if (file_) {
        if (!file_->write(bytes))
            status_ = file_->status();
        return;
    }
    while (!bytes.empty()) {
        if (options_.stopped && options_.stopped())
            return writeAfterStop(bytes);
        ssize_t n = ::write(1, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(errno);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// After a stop, only what the terminal takes without a long wait: one that
// takes nothing (its output stopped with Ctrl-S) must not hold the end of
// the program up. The terminal is opened again for that, so that not
// waiting is no setting of the descriptor the shell shares.
void TextPrinter::writeAfterStop(std::string_view bytes) {
    const char* terminal = ttyname(1);
    int fd = terminal ? open(terminal, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0)
        return failed(EINTR);
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd out{fd, POLLOUT, 0};
        if (n == 0 || errno != EAGAIN || poll(&out, 1, 500) <= 0)
            break;
    }
    ::close(fd);
    if (!bytes.empty())
        failed(EINTR);
}

void TextPrinter::takePage(const MarkedPage& page) {
    if (status_)
        return;
    out_.clear();
    AppendHtmlPage(htmlPages_, pages_, page, out_);
    if (std::fwrite(out_.data(), 1, out_.size(), body_) != out_.size())
        failed(errno);
}

void TextPrinter::close() {
    if (closed_)
        return;
    takeRoom();
    closed_ = true;
    if (!status_ && html_)
        pages_.finish();
    if (!status_ && !html_)
        text_.finish();
    std::string name = file_ ? file_->path() : "standard output";
    if (html_ && !status_ && pages() > 0) {
        write(HtmlHead(pages_, NameOf(name)));
        if (std::fflush(body_) != 0 || std::fseek(body_, 0, SEEK_SET) != 0)
            failed(errno);
        char buffer[1 << 16];
        size_t got;
        while (!status_ && (got = std::fread(buffer, 1, sizeof buffer, body_)) > 0)
            write({buffer, got});
        if (std::ferror(body_))
            failed(errno);
        out_.clear();
        AppendUnreachedAnchors(pages_, out_);
        write(out_);
        write(HtmlTail());
    }
    // Not waited for on the disk, as a printer file is not: text is
    // written in the time a listing takes, and a sync could take longer.
    if (file_ && pages() > 0)
        if (int s = file_->close(false); s && !status_)
            status_ = s;
    // Gone now, not in the destructor, which a program that starts another
    // in its place never runs.
    if (file_ && (status_ || pages() == 0))
        file_->discard();
    if (status_)
        throw DosError(status_, name);
    if (!file_ || pages() == 0)
        return;
    std::string placed = file_->place();
    if (placed != file_->path() && placed != file_->target())
        tell(file_->path() + " exists already; the printed pages are in " + placed);
    if (options_.placed)
        options_.placed(placed);
}

}  // namespace

bool IsHtmlName(const std::string& path) {
    return EndsWithNoCase(path, ".html") || EndsWithNoCase(path, ".htm");
}

bool IsTextName(const std::string& path) {
    return IsHtmlName(path) || EndsWithNoCase(path, ".txt");
}

void DiscardText(Printer& printer) {
    if (auto* text = dynamic_cast<TextPrinter*>(&printer))
        text->discard();
}

std::unique_ptr<Printer> OpenTextPrinter(const std::string& path, const PdfOptions& options) {
    if (path.empty())
        throw std::runtime_error("no name given for the printer output");
    return std::make_unique<TextPrinter>(path, options);
}
