#include "platform/pc.h"

// The machine powers on in mode 3 with the adapter's default colour table.
Pc::Pc() {
  dac.load_defaults();
}
