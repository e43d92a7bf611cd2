// UTF-8 as every reader and writer of the project checks it.
#pragma once

// Length of the valid UTF-8 sequence starting at p (lead byte >= 0x80):
// 2 to 4, 0 if it is invalid (overlong, surrogate, above U+10FFFF, bad
// continuation), or -1 if it is cut short by `end`.
int utf8_sequence_length(const unsigned char* p, const unsigned char* end);
