// Records of binary item files written in either byte order: the 8-byte
// record of an inline item, or the 4-byte header and the payload.
#pragma once
#include "kernel/item.h"

// Converts an item of this machine's byte order to the other one, in place
// (the inverse of item_swap: data, or the payload at the item's address).
// Returns 1, or 0 when a count inside the payload disagrees with its length.
int item_unswap(SycItem& item);

// Writes all n bytes, again after an interrupted call: 1, 0 when the stream
// takes nothing, -1 on failure (errno set).
int item_file_bytes(int fd, const void* bytes, int n);
// Writes the SYC_C_BOUT record that starts every file. 1, or 0 (errno set).
int item_file_mark(int fd, int big_endian);
// Bytes of an item's record in a file: 8 inline, else 4 plus the payload.
int item_file_size(const SycItem& item);
// Puts the record of one item in this machine's order at out, which has
// room for item_file_size bytes; returns that size.
int item_file_record(const SycItem& item, uint8_t* out);
// Writes one item (an inline value, or the payload at its address, whatever
// the sign of its length) in this machine's order or big-endian. Returns
// the bytes written, or -1 (errno set; EINVAL for a payload that does not
// convert).
int item_file_write(int fd, const SycItem& item, int big_endian);
