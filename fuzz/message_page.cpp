// A message page as a save file could bring it back (any counts, cells, ruby
// entries and style), then script text appended to it, the layout, the
// backlog copy and the page drawn: nothing may be read or written outside
// the page, the entry or the picture.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "game/game_app.h"
#include "game/game_system.h"
#include "platform/draw/direct_draw_surface.h"
#include "stand/game_stand.h"
#include "text/message_page.h"
#include "text/text_drawing.h"

namespace {

// The game's renderer and system, whose settings and icon list the drawers
// read; kept to the end of the program, as the application it draws with.
struct World {
    World() : system(*stand::Game().GetGameSystem()) {
        stand::UseDotGlyphs();
        surface.Create(97, 61, DDSCAPS_SYSTEMMEMORY);
        system.GetIconList().Add("a", "a.bmp");
        system.GetSystemData().GetSettings().nShadow = 1;
    }
    CGameSystem& system;
    CDirectDrawSurface surface;
    MessagePage page;
    HistoryEntry entry;
};

int32_t Int32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World& w = *new World;
    constexpr size_t kHeader = 24 + sizeof(MessageStyle) + 2;
    if (size < kHeader) return 0;
    MessagePage& page = w.page;
    std::memset(&page, 0, sizeof page);
    page.nCharCount = Int32(data);
    page.nRubyCount = Int32(data + 4);
    page.nRubyGlyphCount = Int32(data + 8);
    page.nSpeakerColor = Int32(data + 12);
    page.nFirstBacklogCell = Int32(data + 16);
    const RECT bounds{0, 0, Int32(data + 20), 600};
    MessageStyle style;
    std::memcpy(&style, data + 24, sizeof style);
    const size_t cellBytes = std::min<size_t>(static_cast<size_t>(data[kHeader - 2]) * 16, size - kHeader);
    const uint8_t* p = data + kHeader;
    std::memcpy(page.cells, p, cellBytes);
    p += cellBytes;
    size_t rest = size - kHeader - cellBytes;
    const size_t rubyBytes = std::min<size_t>(static_cast<size_t>(data[kHeader - 1]) * 2, rest);
    std::memcpy(page.ruby, p, std::min(rubyBytes, sizeof page.ruby));
    p += rubyBytes;
    rest -= rubyBytes;

    // The rest: texts separated by zero bytes, as the interpreter appends them.
    const std::string texts(reinterpret_cast<const char*>(p), rest);
    for (size_t at = 0; at <= texts.size();) {
        size_t end = texts.find('\0', at);
        if (end == std::string::npos) end = texts.size();
        const std::string text = texts.substr(at, end - at);
        w.system.AppendText(page, page.nCharCount, style, text.c_str(), bounds);
        at = end + 1;
    }
    w.system.LayoutMessagePage(page, style, bounds);
    CopyPageToHistoryEntry(page, style, 0, w.entry);
    DrawMessagePage(&w.surface, page, Int32(data + 20) % 200, Int32(data + 16) % 200, 1);
    DrawMessagePage(&w.surface, w.entry.page, 0, 0, 0);
    return 0;
}
