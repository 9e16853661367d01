// Placeholder until the DOS layer lands.
#include "platform/dos.h"

Dos::Dos() : fs_(nullptr) {}
Dos::~Dos() = default;
