// Program entry.
#include <clocale>
#include <string>

#include "game/game_app.h"
#include "host/system/system.h"
#include "host/window/window.h"

int main(int argc, char** argv) {
    host::UseFreshPagesForLargeBlocks();
    // The window system's text properties are written in the locale's
    // character set; only that is taken from the environment: the game's
    // own text is CP932 whatever the locale, and numbers keep the C form.
    std::setlocale(LC_CTYPE, "");
    host::PrepareWindowSystemEnvironment();
    // The command line as the game sees it: the arguments after the program's
    // own name, joined by single spaces.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return GameMain(commandLine.c_str());
}
