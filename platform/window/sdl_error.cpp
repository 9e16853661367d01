/*
 * Joins the caller's words and SDL's current error text into one exception.
 */
#include "platform/window/sdl_error.h"

#include <SDL.h>

#include <stdexcept>
#include <string>

#include "platform/safe_text.h"

void throw_sdl_error(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + safe_text(SDL_GetError()));
}
