// Leaks inside system libraries that our code cannot free: the font and GUI caches that Qt and
// fontconfig keep for the life of the process. Our own allocations are never suppressed. Built
// into every test program of a sanitizer build and into the two programs the tests start, so the
// rule holds however a test is started.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libfreetype.so\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libxkbcommon.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Core.so\n"
         "leak:libQt6Widgets.so\n"
         "leak:libQt6DBus.so\n";
}
