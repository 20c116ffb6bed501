// General routines: byte swapping, configuration lines, rounding, Latin-1
// case folding, time arithmetic and file search.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "kernel/message.h"

void bswap16_n(void* words, int n);
void bswap32_n(void* words, int n);

// Next useful line of a configuration file (comments, joins and blanks handled),
// trimmed, inside buffer; null at the end or for an over-long line (warned).
char* fgetuns(char* buffer, int size, FILE* stream);
// One physical line as fgetuns reads it (CR LF read as LF, newline kept) into
// p, which has room for room - 1 characters and a zero; *len gets the
// characters stored. An over-long line is consumed to its end and is either
// too long or, when it starts with "//", a long comment.
enum ConfigLineRead { CONFIG_LINE, CONFIG_END, CONFIG_TOO_LONG, CONFIG_LONG_COMMENT };
ConfigLineRead config_read_physical(char* p, int room, FILE* stream, int* len);

int round_nearest(double x);   // halves away from zero
void round4(int* size);        // up to a multiple of 4
int tolower_latin1(int c);     // Windows code page 1252 lower case

int32_t time_diff_ms(SycTime a, SycTime b);   // a - b in milliseconds
SycTime time_add_ms(SycTime t, int32_t n);
void time_sub(SycTime* out, SycTime a, SycTime b);

// Looks for name in the folders in turn; on success fills the absolute path
// and its folder and returns 1, else 0. Separators '/' and '\' are alike.
int find_file_in(std::string* found, std::string* folder, const char* name,
                 const std::vector<std::string>& folders);
// The same with the folders as a null-terminated argument list.
int find_file(std::string* found, std::string* folder, const char* name, ...);
// Absolute normalised path of an existing file in out, or null.
char* full_path(const char* name, char* out, int size = 260);

// The project's installed data folder: $SORELDA_DATA, else the built-in one.
const char* syc_data_dir();
// The voices folder of the build this program comes from, searched for
// acoustic dictionaries after the data folder, so that a program run from
// any build folder finds the voices built beside it.
const char* syc_build_voices();
