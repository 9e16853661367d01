#include "platform/window/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr char kAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// No transport has this name: libdbus fails the connection at once.
constexpr char kNoBus[] = "disabled:";

// The user bus as libdbus finds it: XDG_RUNTIME_DIR/bus, a socket of this user's.
bool user_bus_listens() {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir == nullptr) return false;
  const std::string socket = std::string(runtime_dir) + "/bus";
  struct stat s {};
  return lstat(socket.c_str(), &s) == 0 && s.st_uid == getuid() && S_ISSOCK(s.st_mode);
}

}  // namespace

void keep_to_the_users_session_bus() {
  // libdbus takes an empty address for none.
  const char* address = std::getenv(kAddressVariable);
  if ((address != nullptr && *address != '\0') || user_bus_listens()) return;
  setenv(kAddressVariable, kNoBus, 1);
}
