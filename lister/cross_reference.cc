#include "lister/cross_reference.hh"

#include <algorithm>

namespace {

constexpr int HighestLine = 99999;
constexpr size_t NumberColumns = 6;

bool Exists(const CrossReference& x, long target) {
    return target >= 0 && target <= HighestLine && x.exists[size_t(target)];
}

void AppendRightJustified(std::string& out, long value, size_t columns) {
    std::string digits = std::to_string(value);
    if (digits.size() < columns)
        out.append(columns - digits.size(), ' ');
    out += digits;
}

// `head`, then the line numbers six columns each; a printed line stays
// shorter than `width` (one that reached it would be ended by the printer
// as well), and the numbers that do not fit go on lines of their own
// behind six blanks.
void PrintEntry(std::string& out, const std::vector<int>& lines, int width,
                const std::function<void(std::string_view)>& line) {
    size_t onLine = 0;
    for (int n : lines) {
        if (onLine > 0 && out.size() + NumberColumns >= size_t(width)) {
            line(out);
            out.assign(NumberColumns, ' ');
            onLine = 0;
        }
        AppendRightJustified(out, n, NumberColumns);
        ++onLine;
    }
    line(out);
}

// Sorts `v` by `less` and keeps one of each run of equals.
template <class V, class Less>
void SortOnce(V& v, Less less) {
    std::sort(v.begin(), v.end(), less);
    auto same = [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); };
    v.erase(std::unique(v.begin(), v.end(), same), v.end());
}

std::string Counted(long n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

int LeadingLineNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    int value = -1;
    for (size_t digits = 0; i < text.size() && digits < 5 && text[i] >= '0' && text[i] <= '9';
         ++i, ++digits)
        value = (value < 0 ? 0 : value * 10) + (text[i] - '0');
    return value;
}

void NoteProgramLine(CrossReference& x, int lineNumber) {
    if (lineNumber >= 0 && lineNumber <= HighestLine)
        x.exists[size_t(lineNumber)] = true;
}

void NoteListedLine(CrossReference& x, int lineNumber, std::string_view text) {
    ++x.linesListed;
    ReadProgramLine(text, x.reading);
    x.statements += x.reading.statements;
    // A line without a number can be neither a target nor cited.
    if (lineNumber < 0)
        return;
    for (const LineReference& r : x.reading.references)
        x.references.push_back({r.target, lineNumber});
    x.referenceCount += long(x.reading.references.size());
    for (const NameUse& use : x.reading.names) {
        // The interpreter reads names in capitals.
        std::string& key = x.key;
        key.assign(use.kind == NameKind::Function ? "FN" : "");
        for (char c : text.substr(use.offset, use.length))
            key += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        if (use.kind == NameKind::Array)
            key += '(';
        auto [it, added] = x.nameIndex.try_emplace(key, uint32_t(x.names.size()));
        if (added) {
            x.names.push_back(key);
            x.lastUseOf.push_back(0);
        }
        uint32_t id = it->second;
        if (x.lastUseOf[id] != uint32_t(x.linesListed)) {
            x.lastUseOf[id] = uint32_t(x.linesListed);
            x.uses.push_back({id, lineNumber});
        }
    }
}

void ForEachCrossReferenceLine(CrossReference& x, int width,
                               const std::function<void(std::string_view)>& line) {
    auto& refs = x.references;
    SortOnce(refs, [](const auto& a, const auto& b) {
        return a.target != b.target ? a.target < b.target : a.from < b.from;
    });
    std::string out;
    std::vector<int> lines;
    long missing = 0;
    line("Line references");
    line("");
    for (size_t i = 0; i < refs.size();) {
        long target = refs[i].target;
        lines.clear();
        for (; i < refs.size() && refs[i].target == target; ++i)
            lines.push_back(refs[i].from);
        out.clear();
        AppendRightJustified(out, target, 5);
        bool exists = Exists(x, target);
        missing += !exists;
        out += exists ? ' ' : '?';
        PrintEntry(out, lines, width, line);
    }
    line("");

    std::vector<uint32_t> rank(x.names.size()), byName(x.names.size());
    for (uint32_t id = 0; id < byName.size(); ++id)
        byName[id] = id;
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return x.names[a] < x.names[b]; });
    for (uint32_t r = 0; r < byName.size(); ++r)
        rank[byName[r]] = r;
    auto& uses = x.uses;
    SortOnce(uses, [&](const auto& a, const auto& b) {
        return a.name != b.name ? rank[a.name] < rank[b.name] : a.line < b.line;
    });
    line("Variables");
    line("");
    for (size_t i = 0; i < uses.size();) {
        uint32_t name = uses[i].name;
        lines.clear();
        for (; i < uses.size() && uses[i].name == name; ++i)
            lines.push_back(uses[i].line);
        out = x.names[name];
        if (out.size() < 8)
            out.append(8 - out.size(), ' ');
        PrintEntry(out, lines, width, line);
    }
    line("");
    // The summary, broken behind a comma where the line would be too long.
    const std::string items[] = {
        Counted(x.linesListed, "line") + " listed", Counted(x.statements, "statement"),
        Counted(x.referenceCount, "reference"), Counted(missing, "missing target"),
        Counted(long(x.names.size()), "variable")};
    out = items[0];
    for (size_t i = 1; i < std::size(items); ++i) {
        if (out.size() + 2 + items[i].size() < size_t(width)) {
            out += ", " + items[i];
        } else {
            line(out + ",");
            out = items[i];
        }
    }
    line(out);
}

std::vector<CrossReference::Reference> MissingTargets(const CrossReference& x) {
    std::vector<CrossReference::Reference> missing;
    for (const auto& r : x.references)
        if (!Exists(x, r.target))
            missing.push_back(r);
    SortOnce(missing, [](const auto& a, const auto& b) {
        return a.from != b.from ? a.from < b.from : a.target < b.target;
    });
    return missing;
}
