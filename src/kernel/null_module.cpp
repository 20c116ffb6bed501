// The null module: no task of its own; its I/O entries are the plain item
// reader and writer, lent to every module that has none.
#include "kernel/module.h"

SycModule syc_null_module = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "null",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};
