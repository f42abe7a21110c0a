/*
 * In-memory devices for tests: a keyboard fed from a queue, a printer that gathers its output in a
 * string and refuses bytes on request, drives kept in a map, and a chainer that throws instead of
 * starting a program. Tests set up input and failures first, run the code, then look at what was
 * recorded.
 */
#include "platform/fakes.hh"

#include "platform/memory_file.hh"

FakeKeyboard& FakeKeyboard::type(std::string_view text) {
    for (char c : text)
        keys_.push_back(Key::character(static_cast<uint8_t>(c)));
    return *this;
}

FakeKeyboard& FakeKeyboard::press(Key key) {
    keys_.push_back(key);
    return *this;
}

std::optional<Key> FakeKeyboard::poll() {
    if (keys_.empty())
        return std::nullopt;
    Key k = keys_.front();
    keys_.pop_front();
    return k;
}

// An empty queue throws where a real keyboard would block, so a test that runs out of keys ends
// instead of hanging.
Key FakeKeyboard::wait() {
    if (keys_.empty())
        throw KeyboardExhausted();
    return *poll();
}

void FakePrinter::failAt(size_t at, int code, int times) {
    failures_.push_back({at, code, times});
}

void FakePrinter::offerRoomOf(size_t size) {
    // Bytes already written to the old room must be saved before assign overwrites it.
    takeRoomBytes();
    room_.assign(size, 0);
    offerRoom(room_.data(), room_.data() + size);
}

// Moves what callers wrote straight into the room to `bytes`, then offers the whole room again.
// Whatever reads or extends `bytes` calls this first, or output would be missing or out of order.
void FakePrinter::takeRoomBytes() {
    if (room_.empty())
        return;
    bytes.append(reinterpret_cast<const char*>(room_.data()),
                 static_cast<size_t>(room() - room_.data()));
    offerRoom(room_.data(), room_.data() + room_.size());
}

int FakePrinter::send(uint8_t byte) {
    takeRoomBytes();
    for (auto& f : failures_) {
        // A refused byte is not stored, so a retry meets the same position. failAt(3, 27, 2)
        // refuses the fourth byte twice and accepts it on the third try; a negative count refuses
        // it for good.
        if (f.at == bytes.size() && f.times != 0) {
            if (f.times > 0)
                --f.times;
            ++refusals;
            if (onRefusal)
                onRefusal();
            return f.code;
        }
    }
    bytes.push_back(static_cast<char>(byte));
    return 0;
}

int FakePrinter::deliver() {
    takeRoomBytes();
    return bytes.size() > takesOnly ? dos::DeviceTimeout : 0;
}

void FakePrinter::close() {
    if (int status = deliver())
        throw DosError(status, "the fake printer");
}

// One spelling per file: "prog.bas " and "A:PROG.BAS" share a key. The drive letter is then the
// key's first character, which put and create rely on.
std::string MemoryDrives::Key(std::string_view dosName) {
    std::string name(dosName);
    if (name.size() < 2 || name[1] != ':')
        name = "A:" + name;
    for (char& c : name)
        c = Upper(c);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

void MemoryDrives::put(std::string_view dosName, std::string bytes) {
    std::string k = Key(dosName);
    // Storing a file also maps its drive, so create works there afterwards.
    mapped_.insert(k[0]);
    files_[k] = std::move(bytes);
}

bool MemoryDrives::has(std::string_view dosName) const {
    return files_.count(Key(dosName)) != 0;
}

std::string MemoryDrives::get(std::string_view dosName) const {
    auto it = files_.find(Key(dosName));
    return it == files_.end() ? std::string() : it->second;
}

namespace {
class MemoryOutput : public OutputFile {
public:
    // Holds a reference to the drives' map, so it must not outlive them. Data reaches the map only
    // on commit.
    MemoryOutput(std::map<std::string, std::string>& files, std::string key, int failure)
        : files_(files), key_(std::move(key)), failure_(failure) {}
    void write(std::string_view bytes) override {
        if (failure_)
            throw DosError(failure_, key_);
        data_.append(bytes);
    }
    void commit() override {
        if (failure_)
            throw DosError(failure_, key_);
        files_[key_] = data_;
    }

private:
    std::map<std::string, std::string>& files_;
    std::string key_;
    std::string data_;
    int failure_;
};
}  // namespace

std::unique_ptr<InputFile> MemoryDrives::openRead(std::string_view dosName) {
    auto it = files_.find(Key(dosName));
    if (it == files_.end())
        throw DosError(dos::FileNotFound, std::string(dosName));
    return std::make_unique<MemoryFile>(it->second);
}

std::unique_ptr<OutputFile> MemoryDrives::create(std::string_view dosName) {
    std::string k = Key(dosName);
    if (!mapped_.count(k[0]))
        throw DosError(dos::DiskNotReady, std::string(dosName));
    // A planned write failure does not stop the file from being created; it is thrown at the first
    // write or commit.
    auto f = writeFailures_.find(k[0]);
    return std::make_unique<MemoryOutput>(files_, k, f == writeFailures_.end() ? 0 : f->second);
}

void FakeChainer::chain(std::string_view program) {
    // Recorded before any failure, so failed attempts are listed too.
    attempts.emplace_back(program);
    if (failWith)
        throw DosError(failWith, std::string(program));
    if (!available.count(std::string(program)))
        throw DosError(dos::FileNotFound, std::string(program));
    // A successful chain must not return, and the exception carries the program's name out to the
    // test.
    throw ProgramChained{std::string(program)};
}
