// The demo's pictures, drawn from the recipes of pictures.txt:
//   NAME WIDTH HEIGHT 24|24+alpha|32 | step | step ...
// A picture starts black and fully transparent; each step paints over it,
// colour and alpha alike (no blending; paste blends):
//   fill C                       rect X Y W H C           frame X Y W H T C
//   vgradient X Y W H C1 C2      hgradient X Y W H C1 C2  checker X Y W H CELL C1 C2
//   circle CX CY R C             ellipse CX CY RX RY C    triangle X1 Y1 X2 Y2 X3 Y3 C
//   silhouette CX BOTTOM HEIGHT C   (a standing figure: head, shoulders, body)
//   text X Y W H SIZE C CAPTION     (one line of SIZE pixels, centred in the box)
//   ltext X Y W H SIZE C CAPTION    (the same at the box's left edge)
//   paste PICTURE X Y               (an earlier picture laid over by its alpha)
//   shape PICTURE X Y C             (an earlier picture's outline in one colour)
//   thumb PICTURE X Y W H           (an earlier picture scaled into the box, laid over)
//   blur X Y W H RADIUS             (the box softened, colour and alpha)
// The caption is the rest of the step's words, UTF-8, in the game's Japanese
// face; unlike the other steps it is laid over the picture by its coverage.
// Colours are #rrggbb (opaque) or #rrggbbaa.
#pragma once

#include <string>

namespace demo {

// Writes every picture into outDir; false with error naming the recipe's
// file and line. count receives the number of pictures written.
bool MakePictures(const std::string& recipePath, const std::string& outDir, int& count, std::string& error);

}  // namespace demo
