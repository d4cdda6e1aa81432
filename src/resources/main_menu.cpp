/*
 * Builds the window's menu as a tree of items and returns a pointer to it; a static list owns the
 * trees, so another call adds a new one and earlier pointers stay valid.
 */
#include "resources/main_menu.h"

#include <memory>
#include <vector>

#include "host/text/sj_literal.h"

HMENU LoadMainMenu() {
    // Menus live as long as the program: the window keeps a pointer to them.
    static std::vector<std::unique_ptr<host::Menu>> menus;
    auto menu = std::make_unique<host::Menu>();
    menu->items = {
        {0, u8"ﾌｧｲﾙ(&F)"_sj, false,
         {
             {IDM_SAVE, u8"セーブ(&S)"_sj, false, {}},
             {IDM_LOAD, u8"ロード(&L)"_sj, false, {}},
             {IDM_RETURN_TO_TITLE, u8"タイトル画面に戻る(&T)"_sj, false, {}},
             {0, "", false, {}},
             {IDM_EXIT, u8"終了(&X)"_sj, false, {}},
         }},
        {IDM_SYSTEM, u8"システム(&S)"_sj, false, {}},
        {0, u8"ﾍﾙﾌﾟ(&H)"_sj, false, {{IDM_VERSION, u8"ﾊﾞｰｼﾞｮﾝ情報(&V)"_sj, false, {}}}},
    };
    // The list holds pointers, so its growth moves no menu.
    menus.push_back(std::move(menu));
    return menus.back().get();
}
