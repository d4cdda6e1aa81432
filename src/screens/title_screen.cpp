#include "game/game_app.h"
#include "game/scene/game_main.h"
#include "platform/files/archive.h"
#include "resources/main_menu.h"
#include "screens/screens.h"

int CTitleScreen::Open() {
    CGameApp* app = GetGameApp();
    if (!app || !app->GetScriptArchive() || !app->GetScriptArchive()->Find("main.txt")) return 1;
    app->StopSe();
    app->GetGameMain()->NewGame("main.txt");
    app->GetGameMain()->Start();
    app->SetMenuMode(0);
    for (UINT id : {IDM_RETURN_TO_TITLE, IDM_SAVE, IDM_LOAD, IDM_SYSTEM}) app->EnableMenuCommand(id, 1);
    return 1;
}
