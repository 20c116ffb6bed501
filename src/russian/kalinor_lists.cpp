/*
 * Strips stress marks from words and finds words in lists by substring search.
 */
#include "russian/kalinor_lists.h"

#include <cstring>

std::string kalinor_bare(const char* word) {
  std::string out;
  for (; *word; word++)
    if (*word != '<' && *word != '>') out += *word;
  return out;
}

bool kalinor_in_list(const char* list, const std::string& word) {
  if (word.empty()) return false;
  // The blanks keep Как from matching inside Каков, so a list needs them at both ends.
  return std::strstr(list, (" " + word + " ").c_str()) != nullptr;
}
