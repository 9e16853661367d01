// The X11 path of SDL keeps a D-Bus connection alive until exit: a leak of the system
// libraries, not ours, that LeakSanitizer would report after every window test.
extern "C" const char* __lsan_default_suppressions();  // NOLINT: the sanitizer's hook
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libxcb.so\n";
}
