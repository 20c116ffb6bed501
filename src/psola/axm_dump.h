// Readable listing of an access table block: each entry's tree, one node a
// line (phones, offset, child and sibling offsets, record), then
// "%d units, block %d bytes".
#pragma once
#include <cstdio>

#include "kernel/dicophone.h"
#include "psola/axm_tree.h"

// Writes the listing; 1, or 0 when an offset of the block is bad (the
// listing then says where).
int axm_dump(FILE* out, const AxmBlock& t, const SycPhoneSet* set);
