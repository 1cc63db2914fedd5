// Hopwire, the web-link application library.
namespace {
[[maybe_unused]] const char kApplicationName[] = "HOPWIRE";
}
