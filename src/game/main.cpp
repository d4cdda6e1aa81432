// Program entry.
#include <string>

#include "game/game_app.h"

int main(int argc, char** argv) {
    // The command line as the game sees it: the arguments after the program's
    // own name, joined by single spaces.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return GameMain(commandLine.c_str());
}
