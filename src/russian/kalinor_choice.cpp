#include "russian/kalinor_choice.h"
#include "russian/kalinor_stress.h"

void kalinor_choose_readings(RusCan* c) { kalinor_stress(c); }
