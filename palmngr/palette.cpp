// Placeholder until the palette manager lands.
#include "palmngr/palette.h"
