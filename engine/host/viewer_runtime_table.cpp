/*
 * Builds the table of C runtime functions that the viewer gives its libraries, and supplies the
 * replacements for entries that do not go straight to the standard library. Most slots hold the C
 * function itself; file opening, removal and renaming, the scanf family, gets, tmpnam and
 * allocation go to the viewer's own versions. The allocation functions sort each pointer by
 * whether it starts an arena block, lies inside the arena or comes from elsewhere, so either side
 * can free the other's memory. The table is filled once, before main runs.
 */
#include "engine/host/viewer_runtime_table.h"

#include <cctype>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/low_arena.h"
#include "platform/runtime_support.h"

// The table stores the addresses of these two words, not their values, so a library that writes
// through a slot changes what the viewer and other libraries read.
std::int16_t RuntimeLibraryWord1 = 0;
std::int16_t RuntimeLibraryWord2 = 0;

// Joins two 32-bit halves into the bit pattern of a double: low 0 and high 0x3FF00000 give
// 0x3FF0000000000000, which is 1.0. The high half is widened before the shift, because shifting a
// 32-bit value by 32 is undefined, and memcpy reinterprets the bits without breaking the aliasing
// rules.
double ReturnDouble(std::uint32_t low, std::uint32_t high) {
  std::uint64_t bits = (std::uint64_t{high} << 32) | low;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Goes to the arena directly, so a block from here must be released with RuntimeFree and never
// with std::free.
void* RuntimeMalloc(std::size_t size) { return LowArenaAllocate(size); }

void* RuntimeCalloc(std::size_t count, std::size_t size) {
  // Dividing avoids the overflow that multiplying first would hide: a count of SIZE_MAX / 2 with
  // size 4 exceeds the limit SIZE_MAX / 4 and is refused. The test for size 0 keeps the division
  // from dividing by zero.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = LowArenaAllocate(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

// A null block acts as an allocation. Otherwise the pointer's origin decides which allocator
// resizes it, and the order of the tests matters: a block's start also lies inside the arena, so
// it must be recognised before the range test.
void* RuntimeRealloc(void* block, std::size_t size) {
  if (block == nullptr) return LowArenaAllocate(size);
  if (LowArenaBlockSize(block) != 0) return LowArenaReallocate(block, size);
  // Inside the arena but not the start of a block: neither allocator owns such a pointer, so the
  // call fails and leaves the memory as it was.
  if (LowArenaContains(block, 1)) return nullptr;
  // A standard block stays with the standard allocator and is not moved into the arena, so the
  // result need not fit a 32-bit field.
  return std::realloc(block, size);
}

void RuntimeFree(void* block) {
  if (block == nullptr) return;
  // A block size other than 0 is the sign that the pointer is the start of an arena block, the
  // same test RuntimeRealloc uses.
  if (LowArenaBlockSize(block) != 0) {
    LowArenaFree(block);
  } else if (!LowArenaContains(block, 1)) {
    // A pointer into the middle of an arena block is not a block at all and is
    // ignored; anything else came from the standard allocator.
    std::free(block);
  }
}

namespace {

// The scanf family reads nothing.
int ScanNothing(const char*, std::va_list) { return -1; }
// Differs from the plain form only in its parameters: each slot needs the signature its callers
// use, even though the arguments are ignored.
int FileScanNothing(std::FILE*, const char*, std::va_list) { return -1; }
int StringScanNothing(const char*, const char*, std::va_list) { return -1; }

// gets cannot know the size of its buffer, so any line could overrun it: the
// slot reads nothing and reports end of input.
char* GetsNothing(char*) { return nullptr; }

// tmpnam's name could be taken by another program before it is used; this
// one creates the file under its name first.
char* TemporaryName(char* buffer) {
  // Used when the caller passes null. The buffer is shared, so the next such call overwrites the
  // name returned before.
  static char name[L_tmpnam];
  char* out = buffer != nullptr ? buffer : name;
  // A caller's own buffer must have room for L_tmpnam characters, since that is the size passed
  // on. If the file cannot be created the result is null, not an unusable name.
  return CreateTemporaryFileName(out, L_tmpnam) ? out : nullptr;
}

// Deduces the function's type from the argument, which fails for an overloaded name; such
// functions are cast to one signature before they are passed in.
template <typename Function>
void* Entry(Function* function) {
  return reinterpret_cast<void*>(function);
}

using Cmp = int (*)(const void*, const void*);

RuntimeLibraryTable BuildRuntimeLibraryTable() {
  // The slots start as null, so an entry left out below stays null and shows up in a test for
  // empty slots.
  RuntimeLibraryTable t{};
  void** s = t.slot;
  // These streams are opened by the viewer's wrappers, not by std::fopen and std::freopen, so a
  // library's file calls can be made to fail in tests like the viewer's own.
  s[RT_fopen] = Entry(&RuntimeOpenStream);
  s[RT_freopen] = Entry(&RuntimeReopenStream);
  s[RT_fflush] = Entry(&std::fflush);
  s[RT_fclose] = Entry(&std::fclose);
  s[RT_remove] = Entry(&RuntimeRemove);
  // This slot takes the new name first. Putting std::rename here would compile just as well but
  // would swap source and destination.
  s[RT_rename] = Entry(&RuntimeRenameNewFirst);
  s[RT_tmpfile] = Entry(&RuntimeTemporaryStream);
  s[RT_tmpnam] = Entry(&TemporaryName);
  s[RT_setvbuf] = Entry(&std::setvbuf);
  s[RT_setbuf] = Entry(&std::setbuf);
  // The table holds the va_list forms of the printf family, so a library gathers its variable
  // arguments before it calls.
  s[RT_vprintf] = Entry(&std::vprintf);
  s[RT_vfprintf] = Entry(&std::vfprintf);
  s[RT_vsprintf] = Entry(&std::vsprintf);
  s[RT_scanf] = Entry(&ScanNothing);
  s[RT_fscanf] = Entry(&FileScanNothing);
  s[RT_sscanf] = Entry(&StringScanNothing);
  s[RT_fgetc] = Entry(&std::fgetc);
  s[RT_fgets] = Entry(&std::fgets);
  s[RT_fputc] = Entry(&std::fputc);
  s[RT_fputs] = Entry(&std::fputs);
  s[RT_getc] = Entry(&std::getc);
  s[RT_getchar] = Entry(&std::getchar);
  s[RT_gets] = Entry(&GetsNothing);
  s[RT_putc] = Entry(&std::putc);
  s[RT_putchar] = Entry(&std::putchar);
  s[RT_puts] = Entry(&std::puts);
  s[RT_ungetc] = Entry(&std::ungetc);
  s[RT_fread] = Entry(&std::fread);
  s[RT_fwrite] = Entry(&std::fwrite);
  s[RT_fseek] = Entry(&std::fseek);
  s[RT_ftell] = Entry(&std::ftell);
  s[RT_rewind] = Entry(&std::rewind);
  s[RT_fgetpos] = Entry(&std::fgetpos);
  s[RT_fsetpos] = Entry(&std::fsetpos);
  s[RT_clearerr] = Entry(&std::clearerr);
  s[RT_feof] = Entry(&std::feof);
  s[RT_ferror] = Entry(&std::ferror);
  s[RT_perror] = Entry(&std::perror);
  // C++ also has a locale version of these names, so the cast picks the C one. As in C, the
  // argument must be EOF or fit an unsigned char.
  s[RT_isalnum] = Entry(static_cast<int (*)(int)>(&std::isalnum));
  s[RT_isalpha] = Entry(static_cast<int (*)(int)>(&std::isalpha));
  s[RT_iscntrl] = Entry(static_cast<int (*)(int)>(&std::iscntrl));
  s[RT_isdigit] = Entry(static_cast<int (*)(int)>(&std::isdigit));
  s[RT_isgraph] = Entry(static_cast<int (*)(int)>(&std::isgraph));
  s[RT_islower] = Entry(static_cast<int (*)(int)>(&std::islower));
  s[RT_isprint] = Entry(static_cast<int (*)(int)>(&std::isprint));
  s[RT_ispunct] = Entry(static_cast<int (*)(int)>(&std::ispunct));
  s[RT_isspace] = Entry(static_cast<int (*)(int)>(&std::isspace));
  s[RT_isupper] = Entry(static_cast<int (*)(int)>(&std::isupper));
  s[RT_isxdigit] = Entry(static_cast<int (*)(int)>(&std::isxdigit));
  s[RT_tolower] = Entry(static_cast<int (*)(int)>(&std::tolower));
  s[RT_toupper] = Entry(static_cast<int (*)(int)>(&std::toupper));
  s[RT_strcpy] = Entry(&std::strcpy);
  s[RT_strncpy] = Entry(&std::strncpy);
  s[RT_strcat] = Entry(&std::strcat);
  s[RT_strncat] = Entry(&std::strncat);
  s[RT_strcmp] = Entry(&std::strcmp);
  s[RT_strncmp] = Entry(&std::strncmp);
  // C++ offers const and non-const versions of the searching functions. The cast settles on the
  // const one; at run time the result is the same pointer.
  s[RT_strchr] = Entry(static_cast<const char* (*)(const char*, int)>(&std::strchr));
  s[RT_strrchr] = Entry(static_cast<const char* (*)(const char*, int)>(&std::strrchr));
  s[RT_strspn] = Entry(&std::strspn);
  s[RT_strcspn] = Entry(&std::strcspn);
  s[RT_strpbrk] = Entry(static_cast<const char* (*)(const char*, const char*)>(&std::strpbrk));
  s[RT_strstr] = Entry(static_cast<const char* (*)(const char*, const char*)>(&std::strstr));
  s[RT_strlen] = Entry(&std::strlen);
  s[RT_strerror] = Entry(&std::strerror);
  // strtok remembers its place between calls inside the C library, so callers of this slot share
  // that state with other users of strtok in the process.
  s[RT_strtok] = Entry(&std::strtok);
  s[RT_memcpy] = Entry(&std::memcpy);
  s[RT_memmove] = Entry(&std::memmove);
  s[RT_memcmp] = Entry(&std::memcmp);
  s[RT_memchr] = Entry(static_cast<const void* (*)(const void*, int, std::size_t)>(&std::memchr));
  s[RT_memset] = Entry(&std::memset);
  using D1 = double (*)(double);
  using D2 = double (*)(double, double);
  // The math functions are overloaded for float and long double too, so D1 and D2 select the
  // double versions, with one and two arguments.
  s[RT_sin] = Entry(static_cast<D1>(&std::sin));
  s[RT_cos] = Entry(static_cast<D1>(&std::cos));
  s[RT_tan] = Entry(static_cast<D1>(&std::tan));
  s[RT_asin] = Entry(static_cast<D1>(&std::asin));
  s[RT_acos] = Entry(static_cast<D1>(&std::acos));
  s[RT_atan] = Entry(static_cast<D1>(&std::atan));
  s[RT_atan2] = Entry(static_cast<D2>(&std::atan2));
  s[RT_sinh] = Entry(static_cast<D1>(&std::sinh));
  s[RT_cosh] = Entry(static_cast<D1>(&std::cosh));
  s[RT_tanh] = Entry(static_cast<D1>(&std::tanh));
  s[RT_exp] = Entry(static_cast<D1>(&std::exp));
  s[RT_log] = Entry(static_cast<D1>(&std::log));
  s[RT_log10] = Entry(static_cast<D1>(&std::log10));
  s[RT_pow] = Entry(static_cast<D2>(&std::pow));
  s[RT_sqrt] = Entry(static_cast<D1>(&std::sqrt));
  s[RT_ceil] = Entry(static_cast<D1>(&std::ceil));
  s[RT_floor] = Entry(static_cast<D1>(&std::floor));
  s[RT_fabs] = Entry(static_cast<D1>(&std::fabs));
  s[RT_ldexp] = Entry(static_cast<double (*)(double, int)>(&std::ldexp));
  s[RT_frexp] = Entry(static_cast<double (*)(double, int*)>(&std::frexp));
  s[RT_modf] = Entry(static_cast<double (*)(double, double*)>(&std::modf));
  s[RT_fmod] = Entry(static_cast<D2>(&std::fmod));
  s[RT_atof] = Entry(&std::atof);
  s[RT_atoi] = Entry(&std::atoi);
  s[RT_atol] = Entry(&std::atol);
  s[RT_strtod] = Entry(&std::strtod);
  s[RT_strtol] = Entry(&std::strtol);
  s[RT_strtoul] = Entry(&std::strtoul);
  // The generator's state belongs to the process: a library that seeds it also changes the
  // sequence for other callers of std::rand.
  s[RT_rand] = Entry(&std::rand);
  s[RT_srand] = Entry(&std::srand);
  // These four entries must stay together. Pairing RuntimeMalloc with std::free, for example,
  // would hand arena blocks to an allocator that does not know them.
  s[RT_calloc] = Entry(&RuntimeCalloc);
  s[RT_malloc] = Entry(&RuntimeMalloc);
  s[RT_realloc] = Entry(&RuntimeRealloc);
  s[RT_free] = Entry(&RuntimeFree);
  // abort and exit end the whole viewer process, not only the library that calls them.
  s[RT_abort] = Entry(&std::abort);
  s[RT_exit] = Entry(static_cast<void (*)(int)>(&std::exit));
  s[RT_atexit] = Entry(static_cast<int (*)(void (*)())>(&std::atexit));
  s[RT_system] = Entry(&std::system);
  s[RT_getenv] = Entry(&std::getenv);
  s[RT_bsearch] = Entry(static_cast<void* (*)(const void*, const void*, std::size_t, std::size_t, Cmp)>(&std::bsearch));
  s[RT_qsort] = Entry(static_cast<void (*)(void*, std::size_t, std::size_t, Cmp)>(&std::qsort));
  // The casts choose among the integer and other overloads of abs and div; each slot serves a
  // single argument type.
  s[RT_abs] = Entry(static_cast<int (*)(int)>(&std::abs));
  s[RT_labs] = Entry(static_cast<long (*)(long)>(&std::labs));
  s[RT_div] = Entry(static_cast<std::div_t (*)(int, int)>(&std::div));
  s[RT_ldiv] = Entry(static_cast<std::ldiv_t (*)(long, long)>(&std::ldiv));
  // The real routine behind the setjmp macro: it saves the frame of whoever
  // calls it, as setjmp does.
  s[RT_setjmp] = Entry(&::_setjmp);
  // Valid only while the function that called setjmp is still running, as in C.
  s[RT_longjmp] = Entry(&std::longjmp);
  s[RT_signal] = Entry(&std::signal);
  s[RT_raise] = Entry(&std::raise);
  s[RT_clock] = Entry(&std::clock);
  s[RT_time] = Entry(&std::time);
  s[RT_difftime] = Entry(&std::difftime);
  s[RT_mktime] = Entry(&std::mktime);
  s[RT_asctime] = Entry(&std::asctime);
  s[RT_ctime] = Entry(&std::ctime);
  s[RT_gmtime] = Entry(&std::gmtime);
  s[RT_strftime] = Entry(&std::strftime);
  // Data slots take the variable's address directly, without the function cast.
  s[RT_RuntimeLibraryWord1] = &RuntimeLibraryWord1;
  s[RT_RuntimeLibraryWord2] = &RuntimeLibraryWord2;
  s[RT_ReturnDouble] = Entry(&ReturnDouble);
  return t;
}

}  // namespace

// Filled by a function call during static initialisation, so a static initialiser in another
// source file must not count on the table being ready.
RuntimeLibraryTable ViewerRuntimeLibraryTable = BuildRuntimeLibraryTable();
