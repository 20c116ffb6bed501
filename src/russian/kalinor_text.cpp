// Text helpers of the Russian task: letters, strings and the letter iterator.
#include "russian/kalinor_text.h"
