#include "printout/pdf_printer.hh"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/cp437.hh"
#include "platform/dos_error.hh"
#include "platform/file_replace.hh"
#include "printout/page_file.hh"
#include "printout/page_marks.hh"
#include "printout/pdf_navigation.hh"
#include "printout/print_layout.hh"

namespace {

using namespace print_units;

struct Paper {
    double width, height;  // points
};

std::optional<Paper> FindPaper(std::string name) {
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "letter")
        return Paper{612, 792};
    if (name == "a4")
        return Paper{595.2756, 841.8898};
    return std::nullopt;
}

// The form's print area (8 by 11 inches) is scaled down just enough to keep
// a quarter-inch margin all round, and centred on the sheet.
struct Placement {
    double scale, left, top;
};

Placement PlaceForm(const Paper& paper) {
    const double margin = 18, formWidth = 8 * 72, formHeight = 11 * 72;
    double scale = std::min({1.0, (paper.width - 2 * margin) / formWidth,
                             (paper.height - 2 * margin) / formHeight});
    return {scale, (paper.width - formWidth * scale) / 2,
            (paper.height - formHeight * scale) / 2};
}

constexpr double PointsX = 72.0 / PerInchX;
constexpr double PointsY = 72.0 / PerInchY;

// One style of the font, with the glyph of every code.
struct Face {
    cairo_font_face_t* face = nullptr;
    unsigned long glyph[256] = {};
    bool glyphShared[256] = {};  // the glyph also stands for another code drawn
    double advance = 0.6;  // of a character, in em
    double ascent = 0.93, descent = 0.24;
};

void LoadFace(Face& f, bool bold, bool italic) {
    f.face = cairo_toy_font_face_create("DejaVu Sans Mono",
                                        italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                                        bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, 1000, 1000);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* font = cairo_scaled_font_create(f.face, &size, &identity, options);
    cairo_font_options_destroy(options);
    for (int code = 0; code < 256; ++code) {
        std::string utf8;
        AppendUtf8(utf8, Cp437ToUnicode(uint8_t(code)));
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), int(utf8.size()), &glyphs,
                                             &count, nullptr, nullptr, nullptr) ==
                CAIRO_STATUS_SUCCESS &&
            count == 1)
            f.glyph[code] = glyphs[0].index;
        cairo_glyph_free(glyphs);
    }
    // Among the codes that are drawn (the others are control codes).
    for (int a = 32; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b)
            if (f.glyph[a] == f.glyph[b])
                f.glyphShared[a] = f.glyphShared[b] = true;
    cairo_text_extents_t zero;
    cairo_glyph_t g{f.glyph['0'], 0, 0};
    cairo_scaled_font_glyph_extents(font, &g, 1, &zero);
    if (zero.x_advance > 0)
        f.advance = zero.x_advance / 1000;
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(font, &extents);
    if (extents.ascent > 0) {
        f.ascent = extents.ascent / 1000;
        f.descent = extents.descent / 1000;
    }
    cairo_scaled_font_destroy(font);
}

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return static_cast<PageFile*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                 : CAIRO_STATUS_WRITE_ERROR;
}

// The height of the characters is that of 10 cpi whatever the pitch, as on
// the printer; their ink is centred on the line.
double FontSize(const Face& f) { return Pica * PointsX / f.advance; }

double Baseline(const Face& f, int y) {
    double size = FontSize(f);
    return y * PointsY + (LineSpacing * PointsY - (f.ascent + f.descent) * size) / 2 +
           f.ascent * size;
}

class PdfPrinter : public Printer {
public:
    PdfPrinter(const std::string& path, const Paper& paper, const PdfOptions& options);
    ~PdfPrinter() override;
    int send(uint8_t byte) override;
    void flush() override {}
    void close() override;
    void discard();
    bool takesMarks() const override { return true; }
    void mark(const PrintMark& m) override {
        if (!status_ && !closed_)
            pages_.mark(m);
    }

private:
    void renderPage(const MarkedPage& marked);
    void showPage();
    void drawRun(const PrintedPage& page, const std::vector<size_t>& order, size_t from,
                 size_t to);
    void tell(const std::string& text);
    void release();

    PdfOptions options_;
    Placement placement_;
    PageFile file_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    Face faces_[4];  // by PrintStyle bits bold and italic
    MarkedPages pages_;
    PdfNavigation navigation_;
    int status_ = 0;
    bool closed_ = false;
    // The page drawn last is shown when the next one comes or at the end:
    // until then what the listing never reached can still be given a place.
    bool pageOpen_ = false;

    // Reused from page to page.
    std::vector<size_t> order_;
    std::vector<cairo_glyph_t> glyphs_;
    std::vector<cairo_text_cluster_t> clusters_;
    std::string utf8_;
    std::string glyphText_[256];
    // The codes drawn with their text so far, by face and pitch: the PDF
    // maps a glyph to the text it was first drawn with, so a glyph drawn
    // again (that stands for no other code) needs its text no more.
    std::map<std::pair<int, int>, std::bitset<256>> drawnWithText_;
};

PdfPrinter::PdfPrinter(const std::string& path, const Paper& paper, const PdfOptions& options)
    : options_(options), placement_(PlaceForm(paper)), file_(path, options.replace, options.readerWaitMs),
      pages_([this](const MarkedPage& page) { renderPage(page); }) {
    surface_ = cairo_pdf_surface_create_for_stream(WriteToFile, &file_, paper.width, paper.height);
    cr_ = cairo_create(surface_);
    for (int style = 0; style < 4; ++style)
        LoadFace(faces_[style], style & StyleBold, style & StyleItalic);
    for (int code = 0; code < 256; ++code)
        AppendUtf8(glyphText_[code], Cp437ToUnicode(uint8_t(code)));
    navigation_.left = placement_.left;
    navigation_.top = placement_.top;
    navigation_.scale = placement_.scale;
}

PdfPrinter::~PdfPrinter() {
    if (closed_)
        return;
    try {
        close();
    } catch (const std::exception& e) {
        tell(e.what());
    }
}

void PdfPrinter::tell(const std::string& text) {
    if (options_.notice)
        options_.notice(text);
    else
        std::cerr << program_invocation_short_name << ": " << text << "\n";
}

int PdfPrinter::send(uint8_t byte) {
    if (status_ || closed_)
        return status_ ? status_ : dos::DeviceFault;
    pages_.byte(byte);
    return status_;
}

// One call for the characters of a page in one face and pitch, line after
// line, each glyph put on the printer's grid; the text goes along so that it
// can be copied and searched. A call a line cost cairo a sixth more, for
// the same page, and the text of glyphs it has already mapped a tenth.
void PdfPrinter::drawRun(const PrintedPage& page, const std::vector<size_t>& order, size_t from,
                         size_t to) {
    const PrintedChar& first = page.chars[order[from]];
    int style = first.style & (StyleBold | StyleItalic);
    const Face& face = faces_[style];
    std::bitset<256>& withText = drawnWithText_[{style, first.width}];
    glyphs_.clear();
    bool needsText = false;
    int lineY = -1;
    double baseline = 0;
    for (size_t i = from; i < to; ++i) {
        const PrintedChar& c = page.chars[order[i]];
        if (c.y != lineY) {
            lineY = c.y;
            baseline = Baseline(face, c.y);
        }
        glyphs_.push_back({face.glyph[c.code], c.x * PointsX, baseline});
        needsText |= !withText[c.code] || face.glyphShared[c.code];
    }
    if (glyphs_.empty())
        return;
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, first.width * PointsX / face.advance, FontSize(face));
    cairo_set_font_face(cr_, face.face);
    cairo_set_font_matrix(cr_, &matrix);
    if (!needsText) {
        cairo_show_glyphs(cr_, glyphs_.data(), int(glyphs_.size()));
        return;
    }
    clusters_.clear();
    utf8_.clear();
    for (size_t i = from; i < to; ++i) {
        uint8_t code = page.chars[order[i]].code;
        utf8_ += glyphText_[code];
        clusters_.push_back({int(glyphText_[code].size()), 1});
        withText[code] = true;
    }
    cairo_show_text_glyphs(cr_, utf8_.data(), int(utf8_.size()), glyphs_.data(),
                           int(glyphs_.size()), clusters_.data(), int(clusters_.size()),
                           cairo_text_cluster_flags_t(0));
}

void PdfPrinter::renderPage(const MarkedPage& marked) {
    showPage();
    if (status_)
        return;
    const PrintedPage& page = *marked.page;
    const auto& chars = page.chars;
    order_.resize(chars.size());
    for (size_t i = 0; i < chars.size(); ++i)
        order_[i] = i;
    auto above = [&](size_t a, size_t b) { return chars[a].y < chars[b].y; };
    if (!std::is_sorted(order_.begin(), order_.end(), above))
        std::stable_sort(order_.begin(), order_.end(), above);

    cairo_save(cr_);
    cairo_translate(cr_, placement_.left, placement_.top);
    cairo_scale(cr_, placement_.scale, placement_.scale);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (size_t from = 0; from < order_.size();) {
        const PrintedChar& a = chars[order_[from]];
        size_t to = from + 1;
        auto face = [](const PrintedChar& c) { return c.style & (StyleBold | StyleItalic); };
        while (to < order_.size()) {
            const PrintedChar& b = chars[order_[to]];
            if (b.width != a.width || face(b) != face(a))
                break;
            ++to;
        }
        drawRun(page, order_, from, to);
        from = to;
    }
    // Underlines, joined across neighbouring characters.
    for (size_t i = 0; i < order_.size(); ++i) {
        const PrintedChar& c = chars[order_[i]];
        if (!(c.style & StyleUnderline))
            continue;
        int end = c.x + c.width;
        while (i + 1 < order_.size()) {
            const PrintedChar& n = chars[order_[i + 1]];
            if (!(n.style & StyleUnderline) || n.y != c.y || n.x != end)
                break;
            end = n.x + n.width;
            ++i;
        }
        const Face& face = faces_[0];
        double y = Baseline(face, c.y) + 0.1 * FontSize(face);
        cairo_rectangle(cr_, c.x * PointsX, y, (end - c.x) * PointsX, 0.6);
    }
    cairo_fill(cr_);
    cairo_restore(cr_);
    TagPage(navigation_, cr_, surface_, pages_, marked);
    pageOpen_ = true;
}

void PdfPrinter::showPage() {
    if (!pageOpen_ || status_)
        return;
    pageOpen_ = false;
    cairo_show_page(cr_);
    if (int s = file_.status())
        status_ = s;
    else if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS)
        status_ = dos::DeviceFault;
}

void PdfPrinter::release() {
    if (cr_) {
        if (pageOpen_ && !status_)
            TagUnreached(navigation_, cr_, pages_);
        showPage();
        EndTags(navigation_, cr_);
        cairo_destroy(cr_);
    }
    cr_ = nullptr;
    if (surface_) {
        SetDocumentInfo(surface_, pages_, NameOf(file_.path()));
        cairo_surface_finish(surface_);
        if (!status_)
            status_ = file_.status();
        if (!status_ && cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
            status_ = dos::DeviceFault;
        cairo_surface_destroy(surface_);
    }
    surface_ = nullptr;
    for (Face& f : faces_)
        if (f.face)
            cairo_font_face_destroy(f.face);
    for (Face& f : faces_)
        f.face = nullptr;
}

void PdfPrinter::close() {
    if (closed_)
        return;
    closed_ = true;
    if (!status_)
        pages_.finish();
    release();
    // A document without pages goes nowhere: not even to a FIFO or a device.
    if (!status_ && pages_.layout().pages > 0)
        status_ = file_.close();
    // Gone now, not in the destructor, which a program that starts another
    // in its place never runs.
    if (status_ || pages_.layout().pages == 0)
        file_.discard();
    if (status_)
        throw DosError(status_, file_.path());
    if (pages_.layout().pages == 0)
        return;
    std::string name = file_.place();
    if (name != file_.path() && name != file_.target())
        tell(file_.path() + " exists already; the printed pages are in " + name);
    if (options_.placed)
        options_.placed(name);
}

void PdfPrinter::discard() {
    if (closed_)
        return;
    closed_ = true;
    release();
    file_.discard();
}

}  // namespace

bool IsPaperName(const std::string& paper) { return FindPaper(paper).has_value(); }

void DiscardPdf(Printer& printer) {
    if (auto* pdf = dynamic_cast<PdfPrinter*>(&printer))
        pdf->discard();
}

std::unique_ptr<Printer> OpenPdfPrinter(const std::string& path, const PdfOptions& options) {
    std::optional<Paper> paper = FindPaper(options.paper);
    if (!paper)
        throw std::runtime_error("unknown paper size \"" + options.paper +
                                 "\" (letter or a4)");
    if (path.empty())
        throw std::runtime_error("no name given for the printer output");
    return std::make_unique<PdfPrinter>(path, *paper, options);
}

std::unique_ptr<Printer> OpenPdfPrinter(const std::string& path, const std::string& paper) {
    PdfOptions options;
    options.paper = paper;
    return OpenPdfPrinter(path, options);
}
