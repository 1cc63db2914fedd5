// yis, the device-driver library. Its drivers register themselves with the
// viewer when the library is attached.
namespace {
[[maybe_unused]] const char kLibraryName[] = "YIS";
}
