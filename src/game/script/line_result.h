// The code the interpreter returns for each statement; the scene's script
// runner decides from it whether to call the command executor and whether to
// go on within the same frame.
#pragma once

#include <cstdint>

enum LineResult : int32_t {
    kLineNext = 0,           // unknown keyword, an "If" that does not jump
    kLineExecute = 1,        // executor, then the next statement
    kLineWaitClick = 2,      // "KW"
    kLineWaitTime = 3,       // "TW"
    kLineWindowImage = 6,    // "WinImage", "WinType"
    kLineSound = 9,          // "SndPlay", "SndStop"
    kLineRenderSet = 10,     // nothing to do
    kLinePicture = 11,       // background and character commands
    kLineEffect = 12,        // transitions and effects
    kLineRenderUpdate = 13,
    kLineSystem = 14,        // window and system commands, "Return" to the title
    kLineJumped = 16,
    kLineChoice = 17,        // "SltRun"
    kLineMaskChoice = 18,    // "SltMaskRun"
    kLinePlaceChoice = 19,   // "SltPlaceRun"
    kLineSpeakerParsed = 20, // inside the interpreter only
    kLineEndMark = 21,       // "#"
    kLineFailed = 22,
    kLineSpeaker = 23,       // the command "名前"
};
