/*
 * Serves the icon and two strings from constants, looked up by id. The pixels are computed at
 * compile time and kIcon points into that array, so a caller has nothing to load or free.
 */
#include "resources/resources.h"

#include <cstring>

#include "host/text/sj_literal.h"

namespace {

// Our own 32 × 32 icon: a rounded navy tile with a white page and a red mark.
struct IconImage {
    uint32_t pixels[32 * 32];
    constexpr IconImage() : pixels{} {
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                bool corner = (x < 2 || x > 29) && (y < 2 || y > 29);
                uint32_t c = corner ? 0x00000000u : 0xFF1C2A56u;
                // A later test paints over an earlier one: the pixel at x 20, y 20 first takes the
                // page's colour, then the mark's.
                if (x >= 8 && x < 24 && y >= 6 && y < 26) c = 0xFFF4F1E8u;
                if (x >= 10 && x < 22 && (y == 10 || y == 14 || y == 18)) c = 0xFF8C8C9Cu;
                if (x >= 18 && x < 23 && y >= 19 && y < 24) c = 0xFFC8323Cu;
                pixels[y * 32 + x] = c;
            }
        }
    }
};
constexpr IconImage kIconImage;
constexpr ResourceIcon kIcon{32, 32, kIconImage.pixels};

struct StringResource {
    UINT id;
    const char* text;
};
constexpr StringResource kStrings[] = {
    {IDS_WINDOW_TITLE, u8"『ぬるめら』"_sj},
    {IDS_WINDOW_CLASS, "TOV_ADV_SYSTEM_APP_TORVELUN_CLASS"},
};

}  // namespace

int LoadResourceString(UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    for (const StringResource& s : kStrings) {
        if (s.id != id) continue;
        size_t n = std::strlen(s.text);
        // The cut counts bytes and keeps one for the NUL: a size of 8 leaves 7, which may split a
        // two-byte character.
        if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
        std::memcpy(buffer, s.text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    return 0;
}

const ResourceIcon* LoadResourceIcon(UINT id) { return id == IDI_APP_ICON ? &kIcon : nullptr; }
