// Word lists of the Russian stages: texts holding every word between blanks.
#pragma once
#include <string>

// The word without its '<' and '>' marks.
std::string kalinor_bare(const char* word);
// True when word (as given, not empty) stands between blanks in list.
bool kalinor_in_list(const char* list, const std::string& word);
