// Loaded by the low-address test: one function and one writable variable
// whose addresses the test checks.
int g_probe_counter = 7;

extern "C" int ProbeFunction(int x) { return x + g_probe_counter++; }
extern "C" int* ProbeVariable() { return &g_probe_counter; }
