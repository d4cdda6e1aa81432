// Program entry.
#include <string>

#include "platform/app/tov_app.h"
#include "resources/resources.h"

int main(int argc, char** argv) {
    // The command line as the game sees it: the arguments after the program's
    // own name, joined by single spaces.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const int gdi = commandLine.find("/USEDIB") != std::string::npos ||
                    commandLine.find("-USEDIB") != std::string::npos;
    CTOVApp app;
    CTOVApp::SetAppInfo(nullptr, nullptr, commandLine.c_str(), SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE,
                        IDS_WINDOW_CLASS);
    app.Init(800, 600, 0x800, gdi);
    return 0;
}
