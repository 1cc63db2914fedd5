// The runtime library table: the viewer's standard C library, handed to every
// library with the service record, so that the viewer and its libraries share
// one heap and one set of open streams.
//
// 128 functions in a fixed order (the binary interface, like the service
// record's), then the addresses of two 16-bit host words that hold 0, then a
// function that returns a double given as two 32-bit halves. Slots are
// pointer-sized and addressed by number.
//
// Where a slot differs from the standard function:
//   rename (5) takes the new name first and the old name second;
//   scanf, fscanf, sscanf (13-15) take a va_list, read nothing and return -1;
//   the formatted output functions are there only in their va_list forms.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int RUNTIME_LIBRARY_SLOTS = 131;
constexpr int RUNTIME_LIBRARY_FUNCTIONS = 128;

// X(slot number, standard name) for slots 0..127.
#define ORVANE_RUNTIME_SLOTS(X) \
  X(0, fopen) \
  X(1, freopen) \
  X(2, fflush) \
  X(3, fclose) \
  X(4, remove) \
  X(5, rename) \
  X(6, tmpfile) \
  X(7, tmpnam) \
  X(8, setvbuf) \
  X(9, setbuf) \
  X(10, vprintf) \
  X(11, vfprintf) \
  X(12, vsprintf) \
  X(13, scanf) \
  X(14, fscanf) \
  X(15, sscanf) \
  X(16, fgetc) \
  X(17, fgets) \
  X(18, fputc) \
  X(19, fputs) \
  X(20, getc) \
  X(21, getchar) \
  X(22, gets) \
  X(23, putc) \
  X(24, putchar) \
  X(25, puts) \
  X(26, ungetc) \
  X(27, fread) \
  X(28, fwrite) \
  X(29, fseek) \
  X(30, ftell) \
  X(31, rewind) \
  X(32, fgetpos) \
  X(33, fsetpos) \
  X(34, clearerr) \
  X(35, feof) \
  X(36, ferror) \
  X(37, perror) \
  X(38, isalnum) \
  X(39, isalpha) \
  X(40, iscntrl) \
  X(41, isdigit) \
  X(42, isgraph) \
  X(43, islower) \
  X(44, isprint) \
  X(45, ispunct) \
  X(46, isspace) \
  X(47, isupper) \
  X(48, isxdigit) \
  X(49, tolower) \
  X(50, toupper) \
  X(51, strcpy) \
  X(52, strncpy) \
  X(53, strcat) \
  X(54, strncat) \
  X(55, strcmp) \
  X(56, strncmp) \
  X(57, strchr) \
  X(58, strrchr) \
  X(59, strspn) \
  X(60, strcspn) \
  X(61, strpbrk) \
  X(62, strstr) \
  X(63, strlen) \
  X(64, strerror) \
  X(65, strtok) \
  X(66, memcpy) \
  X(67, memmove) \
  X(68, memcmp) \
  X(69, memchr) \
  X(70, memset) \
  X(71, sin) \
  X(72, cos) \
  X(73, tan) \
  X(74, asin) \
  X(75, acos) \
  X(76, atan) \
  X(77, atan2) \
  X(78, sinh) \
  X(79, cosh) \
  X(80, tanh) \
  X(81, exp) \
  X(82, log) \
  X(83, log10) \
  X(84, pow) \
  X(85, sqrt) \
  X(86, ceil) \
  X(87, floor) \
  X(88, fabs) \
  X(89, ldexp) \
  X(90, frexp) \
  X(91, modf) \
  X(92, fmod) \
  X(93, atof) \
  X(94, atoi) \
  X(95, atol) \
  X(96, strtod) \
  X(97, strtol) \
  X(98, strtoul) \
  X(99, rand) \
  X(100, srand) \
  X(101, calloc) \
  X(102, malloc) \
  X(103, realloc) \
  X(104, free) \
  X(105, abort) \
  X(106, exit) \
  X(107, atexit) \
  X(108, system) \
  X(109, getenv) \
  X(110, bsearch) \
  X(111, qsort) \
  X(112, abs) \
  X(113, labs) \
  X(114, div) \
  X(115, ldiv) \
  X(116, setjmp) \
  X(117, longjmp) \
  X(118, signal) \
  X(119, raise) \
  X(120, clock) \
  X(121, time) \
  X(122, difftime) \
  X(123, mktime) \
  X(124, asctime) \
  X(125, ctime) \
  X(126, gmtime) \
  X(127, strftime)

// Slot numbers: RT_fopen, RT_rename, ... (prefixed, because several of the
// standard names are macros in some C libraries).
enum RuntimeSlot : int {
#define ORVANE_RUNTIME_SLOT_NUMBER(number, name) RT_##name = number,
  ORVANE_RUNTIME_SLOTS(ORVANE_RUNTIME_SLOT_NUMBER)
#undef ORVANE_RUNTIME_SLOT_NUMBER
  RT_RuntimeLibraryWord1 = 128,
  RT_RuntimeLibraryWord2 = 129,
  RT_ReturnDouble = 130,
};

static_assert(RT_fopen == 0 && RT_rename == 5 && RT_scanf == 13 && RT_sscanf == 15 &&
              RT_gets == 22 && RT_strcpy == 51 && RT_memset == 70 && RT_sin == 71 &&
              RT_fmod == 92 && RT_rand == 99 && RT_malloc == 102 && RT_free == 104 &&
              RT_exit == 106 && RT_setjmp == 116 && RT_strftime == 127);

struct RuntimeLibraryTable {
  void* slot[RUNTIME_LIBRARY_SLOTS];
};
static_assert(sizeof(RuntimeLibraryTable) == RUNTIME_LIBRARY_SLOTS * sizeof(void*));

// Slot 130: a double passed as its low and high 32-bit words.
using ReturnDoubleFunction = double (*)(std::uint32_t low, std::uint32_t high);
