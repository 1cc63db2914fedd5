// The leak check of the sanitizer build, for a program of ours run by hand.
//
// The desktop's libraries keep some of their allocations until the process
// ends, on purpose: fontconfig its font cache, GLib and GObject their type
// system, D-Bus its connection, ALSA its configuration tree. The leak check
// takes each of them for a leak, so every normal close of a sanitizer-built
// program would end in a leak report and exit status 1. Only a leak whose
// allocation passes through one of these libraries is left out of the
// report; an allocation of our own code that is never freed is still
// reported, and the count of what was left out is not printed.
// (Tests run without the leak check: see scripts/test.)
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libfreetype.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libpango\n"
         "leak:libcairo.so\n"
         "leak:libpixman\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libgdk_pixbuf\n"
         "leak:libatk\n"
         "leak:libatspi.so\n"
         "leak:libepoxy.so\n"
         "leak:libdbus-1.so\n"
         "leak:libX11.so\n"
         "leak:libxcb\n"
         "leak:libXi.so\n"
         "leak:libasound.so\n";
}
