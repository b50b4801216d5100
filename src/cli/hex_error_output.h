#pragma once
// A refused HEX file on stderr: "FILE:LINE:COL: reason", or "FILE: reason" when the trouble is
// the file itself (it cannot be read, or the image cannot be written). Nothing when no error.

#include "image/hex_image.h"

void PrintHexError(const HexError& error);
