#include "platform/key_decoder.hh"

#include <string_view>

#include "platform/cp437.hh"

namespace {

struct KeySequence {
    std::string_view bytes;
    Key key;
};

constexpr uint8_t CtrlHome = 119, CtrlLeft = 115, CtrlRight = 116, CtrlPgUp = 132,
                  CtrlPgDn = 118, F11 = 133, F12 = 134;

const KeySequence Sequences[] = {
    // Cursor keys: normal and application mode.
    {"\033[A", keys::Up},       {"\033OA", keys::Up},
    {"\033[B", keys::Down},     {"\033OB", keys::Down},
    {"\033[C", keys::Right},    {"\033OC", keys::Right},
    {"\033[D", keys::Left},     {"\033OD", keys::Left},
    {"\033[H", keys::Home},     {"\033OH", keys::Home},
    {"\033[1~", keys::Home},    {"\033[7~", keys::Home},
    {"\033[F", keys::End},      {"\033OF", keys::End},
    {"\033[4~", keys::End},     {"\033[8~", keys::End},
    {"\033[2~", keys::Ins},     {"\033[3~", keys::Del},
    {"\033[5~", keys::PgUp},    {"\033[6~", keys::PgDn},
    {"\033[Z", keys::ShiftTab},
    // Shift with them: the same keys, as on the PC. xterm, then rxvt.
    {"\033[1;2A", keys::Up},    {"\033[1;2B", keys::Down},
    {"\033[1;2C", keys::Right}, {"\033[1;2D", keys::Left},
    {"\033[1;2H", keys::Home},  {"\033[1;2F", keys::End},
    {"\033[2;2~", keys::Ins},   {"\033[3;2~", keys::Del},
    {"\033[5;2~", keys::PgUp},  {"\033[6;2~", keys::PgDn},
    {"\033[a", keys::Up},       {"\033[b", keys::Down},
    {"\033[c", keys::Right},    {"\033[d", keys::Left},
    {"\033[7$", keys::Home},    {"\033[8$", keys::End},
    {"\033[2$", keys::Ins},     {"\033[3$", keys::Del},
    {"\033[5$", keys::PgUp},    {"\033[6$", keys::PgDn},
    // The keypad in application mode: the keys it bears, as with NumLock.
    // The Linux console sends its + as the VT100's comma key.
    {"\033OM", keys::Enter},
    {"\033Op", Key::character('0')}, {"\033Oq", Key::character('1')},
    {"\033Or", Key::character('2')}, {"\033Os", Key::character('3')},
    {"\033Ot", Key::character('4')}, {"\033Ou", Key::character('5')},
    {"\033Ov", Key::character('6')}, {"\033Ow", Key::character('7')},
    {"\033Ox", Key::character('8')}, {"\033Oy", Key::character('9')},
    {"\033Ok", Key::character('+')}, {"\033Ol", Key::character('+')},
    {"\033Om", Key::character('-')}, {"\033Oj", Key::character('*')},
    {"\033Oo", Key::character('/')}, {"\033On", Key::character('.')},
    {"\033OX", Key::character('=')},
    // Function keys: xterm, rxvt/vt220 and the Linux console.
    {"\033OP", keys::F(1)},     {"\033[11~", keys::F(1)},   {"\033[[A", keys::F(1)},
    {"\033OQ", keys::F(2)},     {"\033[12~", keys::F(2)},   {"\033[[B", keys::F(2)},
    {"\033OR", keys::F(3)},     {"\033[13~", keys::F(3)},   {"\033[[C", keys::F(3)},
    {"\033OS", keys::F(4)},     {"\033[14~", keys::F(4)},   {"\033[[D", keys::F(4)},
    {"\033[15~", keys::F(5)},   {"\033[[E", keys::F(5)},
    {"\033[17~", keys::F(6)},   {"\033[18~", keys::F(7)},   {"\033[19~", keys::F(8)},
    {"\033[20~", keys::F(9)},   {"\033[21~", keys::F(10)},
    {"\033[23~", Key::extended(F11)}, {"\033[24~", Key::extended(F12)},
    // Ctrl with cursor keys: xterm modifier form, then rxvt.
    {"\033[1;5F", keys::CtrlEnd},   {"\033[4;5~", keys::CtrlEnd},   {"\033[8^", keys::CtrlEnd},
    {"\033[1;5H", Key::extended(CtrlHome)},   {"\033[1;5~", Key::extended(CtrlHome)},
    {"\033[7^", Key::extended(CtrlHome)},
    {"\033[1;5D", Key::extended(CtrlLeft)},   {"\033Od", Key::extended(CtrlLeft)},
    {"\033[1;5C", Key::extended(CtrlRight)},  {"\033Oc", Key::extended(CtrlRight)},
    {"\033[5;5~", Key::extended(CtrlPgUp)},   {"\033[5^", Key::extended(CtrlPgUp)},
    {"\033[6;5~", Key::extended(CtrlPgDn)},   {"\033[6^", Key::extended(CtrlPgDn)},
};

// Scan codes of Alt with a letter (a-z) and with a digit (1-9, 0), which
// terminals send as ESC followed by the character.
constexpr uint8_t AltLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::optional<Key> AltKey(uint8_t c) {
    if (c >= 'A' && c <= 'Z')
        c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z')
        return Key::extended(AltLetterScan[c - 'a']);
    if (c >= '1' && c <= '9')
        return Key::extended(static_cast<uint8_t>(120 + c - '1'));
    if (c == '0')
        return Key::extended(129);
    return std::nullopt;
}

void EmitSequence(const std::string& bytes, std::vector<Key>& out) {
    for (const auto& s : Sequences) {
        if (s.bytes == bytes) {
            out.push_back(s.key);
            return;
        }
    }
    // Unknown sequences are dropped whole.
}

int Utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

void EmitUtf8(const std::string& bytes, std::vector<Key>& out) {
    auto b = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    char32_t ch = b(0) & (0x7F >> bytes.size());
    for (size_t i = 1; i < bytes.size(); ++i)
        ch = (ch << 6) | (b(i) & 0x3F);
    // Only the characters beyond ASCII: a glyph of a control code typed
    // from the keyboard is not that control key.
    auto code = UnicodeToCp437(ch);
    if (code && *code >= 128)
        out.push_back(Key::character(*code));
}

void FeedPlain(KeyDecoder& d, uint8_t byte, std::vector<Key>& out) {
    if (byte == 0x1B) {
        d.pending.assign(1, '\033');
    } else if (byte >= 0x80) {
        if (Utf8Length(byte))
            d.pending.assign(1, static_cast<char>(byte));
    } else if (byte == 127) {
        out.push_back(keys::Backspace);
    } else if (byte != 0) {
        out.push_back(Key::character(byte));
    }
}

}  // namespace

void FeedKeyByte(KeyDecoder& d, uint8_t byte, std::vector<Key>& out) {
    std::string& p = d.pending;
    if (p.empty())
        return FeedPlain(d, byte, out);

    if (p[0] != '\033') {  // inside a UTF-8 character
        if ((byte & 0xC0) != 0x80) {
            p.clear();
            return FeedPlain(d, byte, out);
        }
        p += static_cast<char>(byte);
        if (static_cast<int>(p.size()) == Utf8Length(static_cast<uint8_t>(p[0]))) {
            EmitUtf8(p, out);
            p.clear();
        }
        return;
    }

    // A control character or ESC ends a sequence unfinished (no sequence
    // contains one); after a lone ESC it means ESC was a key of its own.
    if (byte < 0x20 || byte >= 0x7F) {
        if (p.size() == 1)
            out.push_back(keys::Esc);
        p.clear();
        return FeedPlain(d, byte, out);
    }

    if (p.size() == 1) {
        if (byte == '[' || byte == 'O') {
            p += static_cast<char>(byte);
        } else {
            if (auto alt = AltKey(byte))
                out.push_back(*alt);
            p.clear();
        }
        return;
    }

    p += static_cast<char>(byte);
    bool csi = p[1] == '[';
    // The Linux console's F1-F5: ESC [ [ and one letter.
    if (csi && p.size() == 3 && byte == '[')
        return;
    if (csi && p.size() == 4 && p[2] == '[') {
        EmitSequence(p, out);
        p.clear();
        return;
    }
    // Parameters and intermediates continue a sequence; anything else ends
    // it. rxvt ends shifted keys with '$'.
    bool continues = (byte >= 0x20 && byte <= 0x3F && byte != '$');
    if (!continues) {
        EmitSequence(p, out);
        p.clear();
    } else if (p.size() > 32) {
        p.clear();  // no terminal sends this much; give up on it
    }
}

void KeyDecoderTimeout(KeyDecoder& d, std::vector<Key>& out) {
    if (d.pending == "\033")
        out.push_back(keys::Esc);
    else if (d.pending == "\033O")
        out.push_back(*AltKey('o'));
    d.pending.clear();
}
