#include "host/graphics/font.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/system/system.h"
#include "host/text/encoding.h"
#include "host/text/sj_literal.h"

namespace host {
namespace {

// One rendered glyph: the set pixels of its bilevel raster, one byte each,
// placed relative to the pen on the baseline.
struct Glyph {
    int left = 0;     // columns right of the pen
    int top = 0;      // rows above the baseline
    int width = 0;
    int rows = 0;
    int advance = 0;  // pixels
    std::vector<uint8_t> bits;
};

// Above this many cached glyphs the cache of a face starts over; a page of
// text in two sizes and a shadow stays far below it.
constexpr size_t kGlyphCacheLimit = 8192;

// Above this many face names the resolutions start over.
constexpr size_t kResolutionLimit = 64;

// Size keys are 26.6 pixel heights, never above this: a larger request draws
// at this size.
constexpr long kMaxEm26_6 = 1024L * 64;

// Glyphs of more pixels than this are not kept in the cache.
constexpr int64_t kCachedGlyphPixels = 256 * 256;

struct FaceEntry {
    FT_Face face = nullptr;
    std::string file;
    std::string family;
    long unitsPerEm = 1;
    long cellAscent = 1;   // the face's units above the baseline in a cell
    long cellTotal = 1;    // cell ascent plus descent, in units
    std::map<long, FT_Size> sizes;  // by 26.6 em height
    std::unordered_map<uint64_t, Glyph> glyphs;
    Glyph scratch;

    ~FaceEntry() {
        if (face) FT_Done_Face(face);  // also frees the sizes
    }
};

struct Candidate {
    std::string file;
    int index = 0;
    std::string family;
    bool realBold = false;
};

// The face names the game's data uses, mapped to the fontconfig families that
// stand in for them, in order of preference.
struct FaceAlias {
    std::string_view cp932;
    std::vector<const char*> families;
};

constexpr std::string_view kMsGothic = u8"ＭＳ ゴシック"_sj;
constexpr std::string_view kMsPGothic = u8"ＭＳ Ｐゴシック"_sj;
constexpr std::string_view kMsMincho = u8"ＭＳ 明朝"_sj;
constexpr std::string_view kMsPMincho = u8"ＭＳ Ｐ明朝"_sj;
constexpr std::string_view kMsUiGothic = u8"ＭＳ ＵＩ Gothic"_sj;

// Never freed: the loader's thread may still read it while the program
// exits, until the fonts' state joins it.
const std::vector<FaceAlias>& AliasTable() {
    static const auto* table = new std::vector<FaceAlias>{
        {kMsGothic, {"IPAGothic"}},
        {kMsPGothic, {"IPAPGothic", "IPAGothic"}},
        {kMsMincho, {"IPAMincho", "IPAGothic"}},
        {kMsPMincho, {"IPAPMincho", "IPAPGothic", "IPAGothic"}},
        {kMsUiGothic, {"IPAPGothic", "IPAGothic"}},
        {"MS Gothic", {"IPAGothic"}},
        {"MS PGothic", {"IPAPGothic", "IPAGothic"}},
        {"MS Mincho", {"IPAMincho", "IPAGothic"}},
        {"MS PMincho", {"IPAPMincho", "IPAPGothic", "IPAGothic"}},
        {"MS UI Gothic", {"IPAPGothic", "IPAGothic"}},
        {"", {"IPAGothic"}},
    };
    return *table;
}

constexpr const char* kDefaultFamily = "IPAGothic";

struct State {
    FT_Library library = nullptr;
    bool libraryFailed = false;
    bool fontconfigReady = false;
    // Loads fontconfig's configuration beside the window's start; joined
    // before fontconfig is used here.
    std::thread loader;
    bool loaderStarted = false;
    bool loggedNoFont = false;
    uint64_t generation = 1;
    std::function<bool(const std::string&)> filter;
    // Declared after the library so that faces close before it does.
    std::map<std::pair<std::string, int>, std::shared_ptr<FaceEntry>> faces;
    struct Resolution {
        std::shared_ptr<FaceEntry> face;
        bool syntheticBold = false;
    };
    std::map<std::pair<std::string, bool>, Resolution> resolved;

    // The library itself stays: a font still alive at exit holds its face,
    // and that face must be closed while the library exists.
    ~State() {
        if (loader.joinable()) loader.join();
        if (loaderStarted) fontconfigReady = true;
        resolved.clear();
        faces.clear();
        // fontconfig keeps parts of its configuration only it can free.
        if (fontconfigReady) FcFini();
    }
};

State& GetState() {
    static State state;
    return state;
}

bool EnsureLibrary(State& s) {
    if (s.library) return true;
    if (s.libraryFailed) return false;
    if (FT_Init_FreeType(&s.library) != 0) {
        s.library = nullptr;
        s.libraryFailed = true;
        return false;
    }
    return true;
}

bool EnsureFontconfig(State& s) {
    if (s.loader.joinable()) s.loader.join();
    if (!s.fontconfigReady) s.fontconfigReady = FcInit() == FcTrue;
    return s.fontconfigReady;
}

bool HasJapanese(FcPattern* p) {
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs) return false;
    // Hiragana, katakana and a kanji: a face without all three is no stand-in.
    return FcCharSetHasChar(cs, 0x3042) && FcCharSetHasChar(cs, 0x30A2) && FcCharSetHasChar(cs, 0x6F22);
}

bool HasFamily(FcPattern* p, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    }
    return false;
}

bool ToCandidate(FcPattern* p, Candidate* out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    int index = 0;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    FcChar8* family = nullptr;
    FcPatternGetString(p, FC_FAMILY, 0, &family);
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    // fontconfig's own rules mark a regular face picked for a bold request
    // with embolden and raise its weight.
    FcBool embolden = FcFalse;
    FcPatternGetBool(p, FC_EMBOLDEN, 0, &embolden);
    out->file = reinterpret_cast<const char*>(file);
    out->index = index;
    out->family = family ? reinterpret_cast<const char*>(family) : "";
    out->realBold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
    return true;
}

FcPattern* MakePattern(const char* family, bool bold) {
    FcPattern* p = FcPatternCreate();
    if (!p) return nullptr;
    if (family && *family) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    return p;
}

// fontconfig's best match for the family; with requireFamily the match must
// carry that family name, and it must always cover Japanese.
bool MatchFamily(const char* family, bool bold, bool requireFamily, Candidate* out) {
    FcPattern* p = MakePattern(family, bold);
    if (!p) return false;
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    bool ok = false;
    if (m) {
        ok = HasJapanese(m) && (!requireFamily || HasFamily(m, family)) && ToCandidate(m, out);
        FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
    return ok;
}

// Every installed face that covers Japanese, best first.
void AllJapaneseFaces(bool bold, std::vector<Candidate>& out) {
    FcPattern* p = MakePattern(nullptr, bold);
    if (!p) return;
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, p, FcFalse, nullptr, &result);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            Candidate c;
            if (HasJapanese(set->fonts[i]) && ToCandidate(set->fonts[i], &c)) out.push_back(std::move(c));
        }
        FcFontSetDestroy(set);
    }
    FcPatternDestroy(p);
}

std::vector<Candidate> Candidates(std::string_view faceCp932, bool bold) {
    std::vector<Candidate> out;
    Candidate c;
    const FaceAlias* alias = nullptr;
    for (const FaceAlias& a : AliasTable()) {
        if (a.cp932 == faceCp932) alias = &a;
    }
    if (alias) {
        for (const char* family : alias->families) {
            if (MatchFamily(family, bold, true, &c)) out.push_back(c);
        }
    } else {
        std::string utf8;
        if (Cp932ToUtf8(faceCp932, utf8) && MatchFamily(utf8.c_str(), bold, false, &c)) out.push_back(c);
        if (MatchFamily(kDefaultFamily, bold, true, &c)) out.push_back(c);
    }
    return out;
}

// Faces read their files through pread rather than FreeType's mapping of
// them: a mapped font brings each page it touches, with the kernel's
// neighbours of each, into the process's resident memory (a page of text in
// two faces held 2 MB of the 12 MB files); read, only the tables FreeType
// keeps and the glyph being loaded pass through memory.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // A count of 0 is a seek: non-zero answers that it lies past the end.
    if (count == 0) return offset > stream->size ? 1 : 0;
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

void CloseFontFile(FT_Stream stream) {
    ::close(static_cast<int>(stream->descriptor.value));
    delete stream;
}

// FreeType owns the stream from FT_Open_Face on, and closes it with the face
// or when opening fails.
FT_Error OpenFontFile(FT_Library library, const std::string& file, int index, FT_Face* face) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FT_Err_Cannot_Open_Resource;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull) {
        ::close(fd);
        return FT_Err_Cannot_Open_Resource;
    }
    auto* stream = new (std::nothrow) FT_StreamRec{};
    if (!stream) {
        ::close(fd);
        return FT_Err_Out_Of_Memory;
    }
    stream->size = static_cast<unsigned long>(st.st_size);
    stream->descriptor.value = fd;
    stream->read = ReadFontFile;
    stream->close = CloseFontFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    return FT_Open_Face(library, &args, index, face);
}

std::shared_ptr<FaceEntry> OpenFace(State& s, const Candidate& c) {
    if (s.filter && !s.filter(c.file)) return nullptr;
    const auto key = std::make_pair(c.file, c.index);
    auto it = s.faces.find(key);
    if (it != s.faces.end()) return it->second;
    FT_Face face = nullptr;
    if (OpenFontFile(s.library, c.file, c.index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto entry = std::make_shared<FaceEntry>();
    entry->face = face;
    entry->file = c.file;
    entry->family = c.family;
    entry->unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    // The cell is the face's Windows ascent plus descent; without those the
    // horizontal header's, and without either the em square.
    long ascent = 0, descent = 0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    if (ascent + descent <= 0) {
        ascent = face->ascender;
        descent = -face->descender;
    }
    if (ascent <= 0 || ascent + descent <= 0) {
        ascent = entry->unitsPerEm * 7 / 8;
        descent = entry->unitsPerEm - ascent;
    }
    entry->cellAscent = ascent;
    entry->cellTotal = ascent + descent;
    s.faces.emplace(key, entry);
    return entry;
}

uint16_t CharCode(const char* p, int n) {
    const auto b0 = static_cast<uint8_t>(p[0]);
    return n == 2 ? static_cast<uint16_t>((b0 << 8) | static_cast<uint8_t>(p[1])) : b0;
}

uint32_t FirstCodePoint(const std::string& utf8) {
    if (utf8.empty()) return 0;
    const auto c = static_cast<uint8_t>(utf8[0]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    if (utf8.size() < static_cast<size_t>(extra) + 1) return 0;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[k]) & 0x3F);
    return cp;
}

}  // namespace

class Font {
public:
    std::shared_ptr<FaceEntry> face;
    FT_Size size = nullptr;
    long em26_6 = 0;   // em height in 26.6 pixels
    int cellHeight = 0;
    int ascent = 0;    // baseline below the cell's top, in pixels
    bool syntheticBold = false;

    // The glyph of one CP932 character (one or two bytes); null when it does
    // not decode or the face cannot render it. Valid until the next call.
    const Glyph* GlyphOf(const char* p, int n);

private:
    static const Glyph* RenderInto(Glyph& g, const FT_Bitmap& bm);
};

const Glyph* Font::GlyphOf(const char* p, int n) {
    const uint16_t code = CharCode(p, n);
    const uint64_t key = (static_cast<uint64_t>(em26_6) << 20) | (syntheticBold ? 1u << 16 : 0u) | code;
    auto it = face->glyphs.find(key);
    if (it != face->glyphs.end()) return it->second.bits.empty() && it->second.advance < 0 ? nullptr : &it->second;
    if (face->glyphs.size() >= kGlyphCacheLimit) face->glyphs.clear();

    Glyph& g = face->glyphs[key];
    g.advance = -1;  // marks a character that draws nothing
    std::string utf8;
    if (!Cp932ToUtf8(std::string_view(p, static_cast<size_t>(n)), utf8)) return nullptr;
    const uint32_t cp = FirstCodePoint(utf8);
    FT_Face f = face->face;
    if (FT_Activate_Size(size) != 0) return nullptr;
    const FT_UInt index = FT_Get_Char_Index(f, cp);
    if (index == 0) return nullptr;
    if (FT_Load_Glyph(f, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    if (syntheticBold) FT_GlyphSlot_Embolden(f->glyph);
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_MONO) != 0) return nullptr;
    const FT_Bitmap& bm = f->glyph->bitmap;
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
    // Large glyphs are drawn from one scratch glyph instead of the cache.
    if (static_cast<int64_t>(g.width) * g.rows > kCachedGlyphPixels) {
        face->scratch = g;
        face->glyphs.erase(key);
        return RenderInto(face->scratch, bm);
    }
    return RenderInto(g, bm);
}

const Glyph* Font::RenderInto(Glyph& g, const FT_Bitmap& bm) {
    g.bits.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows), 0);
    for (int j = 0; j < g.rows; ++j) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(j) * bm.pitch;
        for (int i = 0; i < g.width; ++i) {
            const bool set = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[i >> 3] & (0x80 >> (i & 7))) != 0
                                                                  : row[i] >= 128;
            g.bits[static_cast<size_t>(j) * g.width + i] = set ? 1 : 0;
        }
    }
    return &g;
}

namespace {

// The face that stands for a face name: the first candidate that opens, else
// any installed Japanese face; none when nothing opens. Needs the library and
// fontconfig.
State::Resolution Resolve(State& s, const std::string& faceName, bool bold) {
    State::Resolution r;
    auto tryAll = [&](const std::vector<Candidate>& list) {
        for (const Candidate& c : list) {
            r.face = OpenFace(s, c);
            if (r.face) {
                r.syntheticBold = bold && !c.realBold;
                return;
            }
        }
    };
    tryAll(Candidates(faceName, bold));
    if (!r.face) {
        // Any installed Japanese face rather than none.
        std::vector<Candidate> all;
        AllJapaneseFaces(bold, all);
        tryAll(all);
    }
    return r;
}

std::map<std::pair<std::string, bool>, State::Resolution>::iterator Remember(State& s,
                                                                             std::pair<std::string, bool> key,
                                                                             State::Resolution r) {
    // Face names come from saved settings too: keep the table small.
    if (s.resolved.size() >= kResolutionLimit) s.resolved.clear();
    return s.resolved.insert_or_assign(std::move(key), std::move(r)).first;
}

// The state once the loader is done with it: it writes there until joined.
State& Joined() {
    State& s = GetState();
    if (s.loader.joinable()) s.loader.join();
    return s;
}

}  // namespace

void PrepareFontsInBackground(std::vector<std::string> regularFaces) {
    State& s = Joined();
    try {
        s.loader = std::thread([&s, faces = std::move(regularFaces)] {
            s.fontconfigReady = FcInit() == FcTrue;
            if (!s.fontconfigReady || !EnsureLibrary(s)) return;
            for (const std::string& face : faces) {
                auto key = std::make_pair(face, false);
                if (s.resolved.count(key) == 0) Remember(s, std::move(key), Resolve(s, face, false));
            }
        });
        s.loaderStarted = true;
    } catch (const std::system_error&) {
        // Without a thread the first font reads them in line.
    }
}

void EndPreparingFonts() { Joined(); }

HFONT CreateFontIndirect(const LOGFONTA& lf) {
    State& s = Joined();
    const bool bold = lf.lfWeight >= 600;
    size_t len = 0;
    while (len < LF_FACESIZE && lf.lfFaceName[len] != '\0') ++len;
    const std::string faceName(lf.lfFaceName, len);

    const auto key = std::make_pair(faceName, bold);
    auto it = s.resolved.find(key);
    if (it == s.resolved.end()) {
        State::Resolution r;
        if (EnsureLibrary(s) && EnsureFontconfig(s)) r = Resolve(s, faceName, bold);
        it = Remember(s, key, std::move(r));
    }
    if (!it->second.face) {
        if (!s.loggedNoFont) {
            s.loggedNoFont = true;
            DiagLine("font: no Japanese font can be opened; text is not drawn");
        }
        return nullptr;
    }

    auto entry = it->second.face;
    int cell;
    long em26_6;
    if (lf.lfHeight > 0) {
        cell = lf.lfHeight;
        em26_6 = static_cast<long>((static_cast<int64_t>(cell) * 64 * entry->unitsPerEm + entry->cellTotal / 2) /
                                   entry->cellTotal);
    } else {
        const int em = lf.lfHeight < 0 ? -lf.lfHeight : 16;
        em26_6 = static_cast<long>(em) * 64;
        cell = static_cast<int>((static_cast<int64_t>(em) * entry->cellTotal + entry->unitsPerEm / 2) /
                                entry->unitsPerEm);
    }
    if (em26_6 < 64) em26_6 = 64;
    if (em26_6 > kMaxEm26_6) em26_6 = kMaxEm26_6;

    FT_Size size = nullptr;
    if (auto sit = entry->sizes.find(em26_6); sit != entry->sizes.end()) {
        size = sit->second;
    } else {
        if (FT_New_Size(entry->face, &size) != 0) return nullptr;
        FT_Activate_Size(size);
        FT_Size_RequestRec req{};
        req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
        req.width = 0;
        req.height = em26_6;
        if (FT_Request_Size(entry->face, &req) != 0) {
            FT_Done_Size(size);
            return nullptr;
        }
        entry->sizes.emplace(em26_6, size);
    }

    Font* font = new (std::nothrow) Font();
    if (!font) return nullptr;
    font->face = std::move(entry);
    font->size = size;
    font->em26_6 = em26_6;
    font->cellHeight = cell;
    // The baseline lies the cell ascent, scaled like the em, below the top.
    const int64_t num = static_cast<int64_t>(em26_6) * font->face->cellAscent;
    const int64_t den = static_cast<int64_t>(64) * font->face->unitsPerEm;
    font->ascent = static_cast<int>((num + den / 2) / den);
    font->syntheticBold = it->second.syntheticBold;
    return font;
}

bool DeleteFont(HFONT font) {
    if (!font) return false;
    delete font;
    return true;
}

BOOL TextOut(HDC dc, HFONT font, int x, int y, const char* cp932, int bytes, COLORREF color) {
    if (!dc || !font) return FALSE;
    if (!cp932 || bytes <= 0) return TRUE;
    const Rgb8 c{GetRValue(color), GetGValue(color), GetBValue(color)};
    // The colour is encoded once; every set pixel takes a copy of its bytes.
    const PixelLayout layout = dc->Layout();
    const int bpp = BytesPerPixel(layout);
    uint8_t encoded[4] = {};
    WritePixel(layout, encoded, c);
    const int64_t width = dc->Width();
    const int64_t height = dc->Height();
    const int64_t baseline = static_cast<int64_t>(y) + font->ascent;
    int64_t pen = x;
    for (int i = 0; i < bytes;) {
        const int n = (IsLeadByte(cp932[i]) && i + 1 < bytes) ? 2 : 1;
        const Glyph* g = font->GlyphOf(cp932 + i, n);
        i += n;
        if (!g) continue;
        const int64_t gx = pen + g->left;
        const int64_t gy = baseline - g->top;
        pen += g->advance;
        // The glyph's columns and rows that fall inside the DC.
        const int64_t k0 = std::max<int64_t>(0, -gx);
        const int64_t k1 = std::min<int64_t>(g->width, width - gx);
        const int64_t j0 = std::max<int64_t>(0, -gy);
        const int64_t j1 = std::min<int64_t>(g->rows, height - gy);
        if (k0 >= k1 || j0 >= j1) continue;
        const auto rows = [&]<int Bpp>() {
            for (int64_t j = j0; j < j1; ++j) {
                const uint8_t* src = g->bits.data() + static_cast<size_t>(j) * g->width;
                uint8_t* out = dc->PixelAt(static_cast<int>(gx + k0), static_cast<int>(gy + j));
                for (int64_t k = k0; k < k1; ++k, out += Bpp) {
                    if (src[k]) std::memcpy(out, encoded, Bpp);
                }
            }
        };
        switch (bpp) {
            case 2: rows.template operator()<2>(); break;
            case 3: rows.template operator()<3>(); break;
            case 4: rows.template operator()<4>(); break;
            default: break;
        }
    }
    return TRUE;
}

TextExtent GetTextExtent(HFONT font, const char* cp932, int bytes) {
    if (!font) return TextExtent{0, 0};
    TextExtent e{0, font->cellHeight};
    for (int i = 0; cp932 && i < bytes;) {
        const int n = (IsLeadByte(cp932[i]) && i + 1 < bytes) ? 2 : 1;
        if (const Glyph* g = font->GlyphOf(cp932 + i, n)) e.cx += g->advance;
        i += n;
    }
    return e;
}

std::string FontFamily(HFONT font) { return font ? font->face->family : std::string(); }
std::string FontFile(HFONT font) { return font ? font->face->file : std::string(); }
bool FontIsSyntheticBold(HFONT font) { return font && font->syntheticBold; }

uint64_t FontGeneration() { return Joined().generation; }

void SetFontFileFilter(std::function<bool(const std::string& path)> usable) {
    State& s = Joined();
    ++s.generation;
    s.filter = std::move(usable);
    s.resolved.clear();
    s.faces.clear();
    s.loggedNoFont = false;
}

}  // namespace host
