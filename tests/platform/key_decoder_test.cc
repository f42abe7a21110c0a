/*
 * Feeds terminal byte sequences to the key decoder and checks which keys come out. Each test hands
 * a table to ExpectDecodes, which runs every case through Decode with a fresh decoder and compares
 * the keys as text made by Show. Decode normally ends with a timeout, because some input, such as
 * a lone ESC, becomes a key only once nothing follows it. Several cases put an ordinary character
 * behind a sequence to prove where the decoder stopped.
 */
#include "platform/key_decoder.hh"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An extended key shows as 0: and its scan code, any other as its character code: Alt-x is "0:45",
// a is "97". The scan code of a character key is left out, so these tests do not check it.
std::string Show(const std::vector<Key>& keys) {
    std::string s;
    for (Key k : keys)
        s += (s.empty() ? "" : " ") +
             (k.isExtended() ? "0:" + std::to_string(k.scan) : std::to_string(k.ch));
    return s;
}

// Feeds all bytes at once, then tells the decoder that nothing more came.
std::vector<Key> Decode(std::string_view bytes, bool thenSilence = true) {
    KeyDecoder d;
    std::vector<Key> out;
    for (char b : bytes)
        FeedKeyByte(d, static_cast<uint8_t>(b), out);
    if (thenSilence)
        KeyDecoderTimeout(d, out);
    return out;
}

struct Case {
    const char* terminal;
    std::string bytes;
    std::vector<Key> keys;
};

void ExpectDecodes(const std::vector<Case>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys))
            << c.terminal << " bytes " << ::testing::PrintToString(c.bytes);
}

}  // namespace

TEST(KeyDecoder, Xterm) {
    ExpectDecodes({
        {"xterm", "\033[A\033[B\033[C\033[D", {keys::Up, keys::Down, keys::Right, keys::Left}},
        {"xterm app", "\033OA\033OB\033OC\033OD", {keys::Up, keys::Down, keys::Right, keys::Left}},
        {"xterm", "\033[H\033[F\033OH\033OF", {keys::Home, keys::End, keys::Home, keys::End}},
        {"xterm", "\033[2~\033[3~\033[5~\033[6~", {keys::Ins, keys::Del, keys::PgUp, keys::PgDn}},
        {"xterm", "\033OP\033OQ\033OR\033OS", {keys::F(1), keys::F(2), keys::F(3), keys::F(4)}},
        {"xterm", "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
         {keys::F(5), keys::F(6), keys::F(7), keys::F(8), keys::F(9), keys::F(10)}},
        {"xterm", "\033[1;5F", {keys::CtrlEnd}},
        {"xterm", "\033[Z", {keys::ShiftTab}},
        {"xterm keypad", "\033OM", {keys::Enter}},
    });
}

// A keypad left in application mode (DECKPAM, by another program) sends
// escape sequences for its keys; they are the keys they bear, as with
// NumLock on a PC. The Linux console's + is the VT100's comma key.
TEST(KeyDecoder, KeypadInApplicationMode) {
    std::vector<Key> digits;
    std::string bytes;
    // The digits count up from p: 0 is ESC O p and 9 is ESC O y.
    for (char d = '0'; d <= '9'; ++d) {
        bytes += std::string("\033O") + static_cast<char>('p' + (d - '0'));
        digits.push_back(Key::character(static_cast<uint8_t>(d)));
    }
    ExpectDecodes({
        {"keypad digits", bytes, digits},
        {"xterm keypad", "\033Ok\033Om\033Oj\033Oo\033On\033OX",
         {Key::character('+'), Key::character('-'), Key::character('*'), Key::character('/'),
          Key::character('.'), Key::character('=')}},
        {"linux keypad +", "\033Ol", {Key::character('+')}},
    });
}

// The second [ in the Linux console's F1 to F5 would by itself end an ordinary sequence. The
// decoder has to read on to the letter, or ESC [ [ A would leave a stray A behind.
TEST(KeyDecoder, RxvtAndLinuxConsole) {
    ExpectDecodes({
        {"rxvt", "\033[7~\033[8~\033[8^", {keys::Home, keys::End, keys::CtrlEnd}},
        {"rxvt", "\033[11~\033[12~\033[13~\033[14~",
         {keys::F(1), keys::F(2), keys::F(3), keys::F(4)}},
        {"linux", "\033[[A\033[[B\033[[C\033[[D\033[[E",
         {keys::F(1), keys::F(2), keys::F(3), keys::F(4), keys::F(5)}},
        {"linux", "\033[1~\033[4~\033[2~\033[3~", {keys::Home, keys::End, keys::Ins, keys::Del}},
    });
}

// Shift with a cursor or editing key is that key, as on the PC, where
// Shift changes none of them: xterm's modifier form and rxvt's.
TEST(KeyDecoder, ShiftedCursorKeys) {
    // rxvt ends its shifted editing keys with $, which is not a standard final byte. It has to
    // count as an end here, or the next ESC would cut the sequence short and lose the key.
    ExpectDecodes({
        {"xterm", "\033[1;2A\033[1;2B\033[1;2C\033[1;2D",
         {keys::Up, keys::Down, keys::Right, keys::Left}},
        {"xterm", "\033[1;2H\033[1;2F\033[2;2~\033[3;2~\033[5;2~\033[6;2~",
         {keys::Home, keys::End, keys::Ins, keys::Del, keys::PgUp, keys::PgDn}},
        {"rxvt", "\033[a\033[b\033[c\033[d", {keys::Up, keys::Down, keys::Right, keys::Left}},
        {"rxvt", "\033[7$\033[8$\033[2$\033[3$\033[5$\033[6$",
         {keys::Home, keys::End, keys::Ins, keys::Del, keys::PgUp, keys::PgDn}},
    });
}

// The NUL case gives its length, since a string built from the bare literal would stop at the NUL
// and be empty.
TEST(KeyDecoder, ControlCharacters) {
    ExpectDecodes({
        {"backspace as DEL", "\x7f", {keys::Backspace}},
        {"backspace as BS", "\x08", {keys::Backspace}},
        {"enter", "\r", {keys::Enter}},
        // Ctrl-J is a control key of its own, not a second Enter.
        {"Ctrl-J", "\n", {Key::character(10)}},
        {"tab, Ctrl-C, Ctrl-X", "\t\x03\x18", {keys::Tab, keys::CtrlC, keys::CtrlX}},
        {"Ctrl-S, Ctrl-Q, Ctrl-Z", "\x13\x11\x1a",
         {Key::character(19), Key::character(17), Key::character(26)}},
        {"text", "a+?", {Key::character('a'), Key::character('+'), Key::character('?')}},
        {"NUL is no key", std::string("\0x", 2), {Key::character('x')}},
    });
}

// A second ESC settles the first as the Esc key and may itself begin a sequence, hence Esc and
// then Up. ESC O also begins the keypad and function key sequences, so only silence makes it
// Alt-O.
TEST(KeyDecoder, Escape) {
    ExpectDecodes({
        {"lone", "\033", {keys::Esc}},
        {"twice", "\033\033", {keys::Esc, keys::Esc}},
        {"before a sequence", "\033\033[A", {keys::Esc, keys::Up}},
        {"before Enter", "\033\r", {keys::Esc, keys::Enter}},
        {"Alt-x", "\033x", {Key::extended(45)}},
        {"Alt-O after silence", "\033O", {Key::extended(24)}},
    });
    // Without the silence a lone ESC is held back: it may begin a sequence.
    EXPECT_EQ(Show(Decode("\033", false)), "");
    EXPECT_EQ(Show(Decode("\033[", false)), "");
}

// No byte of a dropped sequence may leak out as typed text: in ESC [ 1 ; 3 A a, only the last a is
// a key. An ESC or Enter inside an unfinished sequence abandons it but keeps its own meaning.
TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    ExpectDecodes({
        {"alt-up", "\033[1;3Aa", {Key::character('a')}},
        {"kitty", "\033[27;5;9~x", {Key::character('x')}},
        {"unknown SS3", "\033Oiz", {Key::character('z')}},
        {"cut short by silence", "\033[1;5", {}},
        {"cut short by ESC", "\033[1\033[B", {keys::Down}},
        {"cut short by Enter", "\033[1\r", {keys::Enter}},
    });
}

// Characters arrive as their code page 437 codes: e acute is 130. The smiley's code there is 1,
// which as a key would be Ctrl-A, so it gives nothing. After a broken lead byte the next plain
// character still counts: C3 followed by ! gives !.
TEST(KeyDecoder, Utf8) {
    ExpectDecodes({
        {"e acute", "\xc3\xa9", {Key::character(130)}},
        {"sharp s, pi", "\xc3\x9f\xcf\x80", {Key::character(225), Key::character(227)}},
        {"box line", "\xe2\x95\x94", {Key::character(201)}},
        {"euro sign: none", "\xe2\x82\xac!", {Key::character('!')}},
        {"emoji: none", "\xf0\x9f\x98\x80!", {Key::character('!')}},
        {"smiley glyph is no control key", "\xe2\x98\xba", {}},
        {"broken", "\xc3!\xa9?", {Key::character('!'), Key::character('?')}},
        {"cut short by silence", "\xe2\x95", {}},
    });
}
