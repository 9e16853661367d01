#pragma once
// The session bus SDL talks to (the screen saver's inhibition, input methods): the one the
// user has, never one started for the window. Where none is named, libdbus has dbus-launch
// start a bus on the X display, and that bus outlives the program.

// Where DBUS_SESSION_BUS_ADDRESS is unset or empty and no user bus listens in
// XDG_RUNTIME_DIR, sets it to an address no transport takes: a connection then fails
// instead of starting a bus. A bus that is there is left as it is.
void keep_to_the_users_session_bus();
