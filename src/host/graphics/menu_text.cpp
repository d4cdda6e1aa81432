#include "host/graphics/menu_text.h"

#include <cstring>

#include "host/graphics/font.h"
#include "host/graphics/gdi.h"
#include "host/text/sj_literal.h"
#include "host/window/menu_bar.h"

namespace host {
namespace {

class FontPainter : public MenuTextPainter {
public:
    ~FontPainter() override { DeleteFont(m_font); }
    int TextWidth(const std::string& cp932) override {
        if (!Font()) return static_cast<int>(cp932.size()) * 7;
        return GetTextExtent(m_font, cp932.data(), static_cast<int>(cp932.size())).cx;
    }
    void DrawText(uint32_t* pixels, int pitch, int width, int height, int x, int y, const std::string& cp932,
                  uint32_t rgb) override {
        if (!Font()) return;
        // 0x00RRGGBB in memory is blue, green, red, then a byte never shown.
        DeviceContext dc(reinterpret_cast<uint8_t*>(pixels), width, height, pitch * 4, PixelLayout::Bgrx32);
        const COLORREF c = RGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb));
        TextOut(&dc, m_font, x, y, cp932.data(), static_cast<int>(cp932.size()), c);
    }

private:
    // Made for the first title measured or drawn: the bar of a window that
    // has no menu yet needs no font.
    HFONT Font() {
        if (!m_made) {
            m_made = true;
            LOGFONTA lf{};
            lf.lfHeight = 14;
            lf.lfWeight = FW_NORMAL;
            std::strncpy(lf.lfFaceName, MenuBarFace(), sizeof lf.lfFaceName - 1);
            m_font = CreateFontIndirect(lf);
        }
        return m_font;
    }

    bool m_made = false;
    HFONT m_font = nullptr;
};

}  // namespace

const char* MenuBarFace() { return u8"ＭＳ Ｐゴシック"_sj; }

void InstallMenuFontPainter() {
    static FontPainter painter;
    SetMenuTextPainter(&painter);
}

}  // namespace host
