// The key decoder on random terminal bytes: cut and interleaved escape
// sequences, invalid UTF-8, control codes. Whatever came before, once the
// terminal has been quiet for the escape time-out, the keys typed next
// are decoded as they are on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_support.hh"
#include "platform/cp437.hh"
#include "platform/key_decoder.hh"

namespace {

// What terminals send for one key, and the key.
struct Typed {
    std::string bytes;
    std::vector<Key> keys;
    bool quietAfter = false;  // a lone ESC is a key only once nothing follows
};

Typed OneKey(fuzz::Rng& rng) {
    static const std::pair<const char*, Key> Sequences[] = {
        {"\033[A", keys::Up},         {"\033OB", keys::Down},      {"\033[C", keys::Right},
        {"\033OD", keys::Left},       {"\033[H", keys::Home},      {"\033[1~", keys::Home},
        {"\033[F", keys::End},        {"\033[4~", keys::End},      {"\033OF", keys::End},
        {"\033[2~", keys::Ins},       {"\033[3~", keys::Del},      {"\033[5~", keys::PgUp},
        {"\033[6~", keys::PgDn},      {"\033[Z", keys::ShiftTab},  {"\033OM", keys::Enter},
        {"\033OP", keys::F(1)},       {"\033[11~", keys::F(1)},    {"\033[[A", keys::F(1)},
        {"\033[[E", keys::F(5)},      {"\033[21~", keys::F(10)},   {"\033[1;5F", keys::CtrlEnd},
        {"\033[8^", keys::CtrlEnd},   {"\033[4;5~", keys::CtrlEnd}};
    Typed t;
    switch (rng.below(6)) {
    case 0: {
        const auto& s = rng.pick(Sequences);
        t = {s.first, {s.second}};
        break;
    }
    case 1: {
        char c = char(rng.between(32, 126));
        t = {std::string(1, c), {Key::character(uint8_t(c))}};
        break;
    }
    case 2: {
        uint8_t c = uint8_t(rng.between(1, 31));
        if (c == 27)
            t = {"\033", {keys::Esc}, true};
        else
            t = {std::string(1, char(c)), {Key::character(c)}};
        break;
    }
    case 3: {  // a character of code page 437 beyond ASCII, as UTF-8
        uint8_t code = uint8_t(rng.between(128, 255));
        std::string utf8;
        AppendUtf8(utf8, Cp437ToUnicode(code));
        t = {utf8, {Key::character(code)}};
        break;
    }
    case 4:
        t = {"\x7f", {keys::Backspace}};
        break;
    default: {  // Alt and a letter
        char c = char(rng.between('a', 'z'));
        std::vector<Key> alt;
        static const uint8_t Scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        // ESC O is the start of a sequence: Alt-O is known only by the quiet after it.
        t = {std::string("\033") + c, {Key::extended(Scan[c - 'a'])}, c == 'o'};
    }
    }
    return t;
}

// Bytes no key is made of, or only part of one.
std::string Noise(fuzz::Rng& rng) {
    static const char Parts[] = "\033\033\033[[O;~^$0123456789ABCDFHPZabcdo\x7f\x01\x0d";
    std::string s;
    for (long n = rng.between(1, 40); n > 0; --n) {
        switch (rng.below(4)) {
        case 0: s += Parts[rng.below(sizeof Parts - 1)]; break;
        case 1: s += char(rng.between(0x80, 0xff)); break;  // UTF-8 cut, bare or invalid
        case 2: s += char(rng.below(256)); break;
        default: s += OneKey(rng).bytes.substr(0, size_t(rng.between(1, 3)));
        }
    }
    return s;
}

}  // namespace

TEST(KeyDecoderFuzz, KeysAfterAQuietSpellAreDecodedWhateverCameBefore) {
    fuzz::EachCase("key decoder", 20000, [](fuzz::Rng& rng) {
        KeyDecoder d;
        std::string fed, fault;
        for (long part = rng.between(1, 30); part > 0 && fault.empty(); --part) {
            std::vector<Key> out;
            if (rng.chance(0.4)) {
                std::string noise = Noise(rng);
                for (char b : noise)
                    FeedKeyByte(d, uint8_t(b), out);
                fed += noise;
                if (d.pending.size() > 40)
                    fault = "holds " + std::to_string(d.pending.size()) + " bytes back";
                for (Key k : out)
                    if (!k.isExtended() && k.ch == 0)
                        fault = "a key of code 0 that is no extended key";
                if (out.size() > noise.size())
                    fault = "more keys than bytes";
                out.clear();
                KeyDecoderTimeout(d, out);
                fed += "<quiet>";
                if (KeyDecoderWaiting(d))
                    fault = "still waiting after the quiet spell";
                continue;
            }
            // Keys typed one after another, quiet where a key needs it.
            std::vector<Key> want;
            std::string bytes;
            for (long n = rng.between(1, 8); n > 0; --n) {
                Typed t = OneKey(rng);
                for (char b : t.bytes)
                    FeedKeyByte(d, uint8_t(b), out);
                bytes += t.bytes;
                want.insert(want.end(), t.keys.begin(), t.keys.end());
                if (t.quietAfter || rng.chance(0.1)) {
                    KeyDecoderTimeout(d, out);
                    bytes += "<quiet>";
                }
            }
            fed += bytes;
            if (KeyDecoderWaiting(d))
                KeyDecoderTimeout(d, out);
            if (out != want)
                fault = "keys " + fuzz::ShowKeys(out) + " for " + fuzz::Escaped(bytes) + ", not " +
                        fuzz::ShowKeys(want);
        }
        return fault.empty() ? fault : fault + "\nbytes: " + fuzz::Escaped(fed, 100000);
    });
}
