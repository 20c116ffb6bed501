// The null module: no task of its own; its I/O entries are the plain item
// reader and writer, lent to every module that has none.
#include "kernel/module.h"
#include "kernel/plain_items.h"

SycModule syc_null_module = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // no task entries
    "null",
    fopen_nos_in, fclose_nos_in, fread_nos_item, fread_nos_data,
    fopen_nos_out, fclose_nos_out, fwrite_nos_item,
};
