// The game application stood up once for a fuzz target or a benchmark, which
// cannot use the tests' stage: the game's application opened on the fake
// window with the null audio output as the process's application, 800 x 600
// on the display layer with new surfaces in layout 8888, its glyph renderer
// ready, message boxes answered OK and the log's echo off. It stands until
// the program ends and is taken down then, before the program-wide objects
// go; a caller resets what its input changed.
#pragma once

class CGameApp;
class CMessageTarget;
class CTask;

namespace stand {

// The application, stood up by the first call.
CGameApp& Game();
// Empties the task list without reading its entries (a caller's own tasks
// may be gone while still listed); linked tasks belong to their makers.
void ForgetTasks();
// Takes a caller's own task and message target, about to go, off the
// application's task list and its window's target list.
void Release(CTask& task, CMessageTarget& target);
// Glyphs of one pixel in the text colour in place of the host's fonts, for
// the fuzz targets: drawing text costs little, and no font library keeps
// caches from one input to the next.
void UseDotGlyphs();

}  // namespace stand
