#include "text/select.h"

int CSelect::Draw(CDirectDrawSurface*, int, int) { return 0; }
