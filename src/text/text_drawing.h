// The scene's text drawing: loose strings and whole message pages drawn one
// character at a time with the glyph renderer, in the player's text settings
// (face, anti-alias, bold, shadow, edge, speaker and read-text colours), and
// the inline pictures of a page scaled in from the picture archive, all of
// them the game application's. The scene, the backlog and the choices window
// call these.
#pragma once

#include "text/message_records.h"

class CDirectDrawSurface;

// Each returns 0 for a null surface, else 1. A character is
// drawn only when its cell ends inside the surface; the first one that does
// not stops the row. With read flag 1 and the current text already read, the
// settings' read-text colour replaces the given one when it is switched on.
int DrawTextString(CDirectDrawSurface* surface, const char* text, int x, int y, int cellWidth, int cellHeight,
                   int red, int green, int blue, int readFlag);
int DrawTextStringSized(CDirectDrawSurface* surface, const char* text, int x, int y, int cellWidth,
                        int cellHeight, int red, int green, int blue, int readFlag);
int DrawTextString22(CDirectDrawSurface* surface, const char* text, int x, int y, int red, int green, int blue,
                     int readFlag);
// Opaque: straight onto the surface's pixels, no alpha.
int DrawTextStringOpaque22(CDirectDrawSurface* surface, const char* text, int x, int y, int red, int green,
                           int blue, int readFlag);
// Every used cell where the layout put it, moved by the offsets, then the
// ruby glyphs in white.
int DrawMessagePage(CDirectDrawSurface* surface, const MessagePage& page, int xOffset, int yOffset, int readFlag);
// The same after filling the surface with black and its alpha with 0.
int ClearAndDrawMessagePage(CDirectDrawSurface* surface, const MessagePage& page, int xOffset, int yOffset,
                            int readFlag);
