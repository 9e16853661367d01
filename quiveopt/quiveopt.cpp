// Placeholder until the program lands.
#include "quiveopt/quiveopt.h"

int QUIVEOPT(Pc&) { return 0; }
