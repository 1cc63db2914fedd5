// A shared library that is not a library of the system: it has no
// APIEntryPoint.
extern "C" __attribute__((visibility("default"))) int NotAnEntryPoint() { return 1; }
