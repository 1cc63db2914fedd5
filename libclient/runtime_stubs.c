/* The runtime stubs: the standard C library as a library of the system sees
 * it. Each function calls the viewer's own through the runtime library
 * table, so the library shares the viewer's heap, streams, random seed and
 * exit list. This file deliberately includes no C library header: its
 * definitions take the place of the C library's within the library. */
#include <stdarg.h>
#include <stddef.h>

/* The tag matches the one glibc's own headers give FILE. The type stays incomplete because the
   stubs just pass the pointer on and do not look inside a stream. */
typedef struct _IO_FILE FILE;
/* Left incomplete on purpose: fgetpos and fsetpos pass its address along, so the real size matters
   to the caller and to the function behind the slot, not here. */
typedef struct fpos_opaque fpos_t;
struct tm;
/* These two travel by value in registers, so their width must agree with the platform's own types.
   A narrower type here would cut off the high part of a time on its way through time, difftime or
   mktime. */
typedef long time_t;
typedef long clock_t;
/* div returns this structure by value, so the field order and types must equal those used by the
   function behind the slot. For div(-7, 2) the callee delivers quot -3 and rem -1; with the fields
   exchanged the library would read them the wrong way round. */
typedef struct {
  int quot;
  int rem;
} div_t;
/* The same rule as for div_t, with long fields: the size decides how the result comes back from
   ldiv, so it must match the callee's. */
typedef struct {
  long quot;
  long rem;
} ldiv_t;
/* The comparison function belongs to the library but is called from inside the bsearch or qsort
   that the stub reaches, so it must use the ordinary C calling convention. */
typedef int (*Compare)(const void*, const void*);
typedef void (*SignalHandler)(int);

/* Set by APIEntryPoint when the library is attached. */
extern void** ClientRuntimeSlots;

/* Before the viewer attaches the library, its static initialisation may
 * already use the standard library: until then each stub calls the C
 * library's own function, found past this library. */
extern void* dlsym(void* handle, const char* name);
/* The value glibc gives RTLD_NEXT, written out because the header that defines it is not included.
   With it dlsym starts searching after the object that makes the call; a search from the beginning
   could find the stub itself and recurse without end. */
#define NEXT_LIBRARY ((void*)-1l)
/* Looks a function up by name for a stub that runs while ClientRuntimeSlots is still null. Nothing
   is cached, so every call before attachment pays for a new search. The result is an untyped
   address, and the stub must cast it to the exact signature before calling. */
static void* CLibrary(const char* name) {
  void* function = dlsym(NEXT_LIBRARY, name);
  /* A name that cannot be found leaves the stub with nothing to call and no error value that would
     suit all signatures, so the process stops here instead of jumping to address zero. */
  if (function == NULL) __builtin_trap();
  return function;
}

/* Slot numbers for the hand-written stubs at the end; the plain stubs carry theirs as literals.
   Both index the same table, so a number here must agree with the viewer's order. Slots 10, 11 and
   12 appear in both forms: as literals in vprintf, vfprintf and vsprintf, and as names here. */
enum { SLOT_RENAME = 5, SLOT_VPRINTF = 10, SLOT_VFPRINTF = 11, SLOT_VSPRINTF = 12, SLOT_SCANF = 13,
       SLOT_FSCANF = 14, SLOT_SSCANF = 15, SLOT_ABORT = 105, SLOT_EXIT = 106, SLOT_LONGJMP = 117 };

/* The pattern the plain stubs follow: a null table means not yet attached, so the C library's
   function is used; otherwise the slot is. The signature is written out in both casts as well as
   in the definition, and all three must agree, because the compiler cannot check a call made
   through an untyped pointer. */
FILE* fopen(const char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((FILE* (*)(const char* a, const char* b))CLibrary("fopen"))(a, b);
  }
  /* The slot is read from the table on each call and not remembered, so a function put into the
     slot later is reached by the next call. */
  return ((FILE* (*)(const char* a, const char* b))ClientRuntimeSlots[0])(a, b);
}

/* The stream handed in may have been opened before attachment, through the C library, and then
   reaches the viewer's function here. That works as long as both sides use the same FILE
   implementation, which holds for every stub that takes a stream. */
FILE* freopen(const char* a, const char* b, FILE* c) {
  if (ClientRuntimeSlots == NULL) {
    return ((FILE* (*)(const char* a, const char* b, FILE* c))CLibrary("freopen"))(a, b, c);
  }
  return ((FILE* (*)(const char* a, const char* b, FILE* c))ClientRuntimeSlots[1])(a, b, c);
}

int fflush(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a))CLibrary("fflush"))(a);
  }
  return ((int (*)(FILE* a))ClientRuntimeSlots[2])(a);
}

int fclose(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a))CLibrary("fclose"))(a);
  }
  return ((int (*)(FILE* a))ClientRuntimeSlots[3])(a);
}

int remove(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char* a))CLibrary("remove"))(a);
  }
  return ((int (*)(const char* a))ClientRuntimeSlots[4])(a);
}

/* Slot 6 follows slot 4 here because slot 5 is rename, which needs its arguments exchanged and is
   written by hand further down. */
FILE* tmpfile(void) {
  if (ClientRuntimeSlots == NULL) {
    return ((FILE* (*)(void))CLibrary("tmpfile"))();
  }
  return ((FILE* (*)(void))ClientRuntimeSlots[6])();
}

/* A null argument is passed on like any other. By the C standard the result then points at storage
   inside the called function, which a later call overwrites. */
char* tmpnam(char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(char* a))CLibrary("tmpnam"))(a);
  }
  return ((char* (*)(char* a))ClientRuntimeSlots[7])(a);
}

/* The stream goes on using the buffer after this returns. A buffer in the library's own static
   storage must therefore outlive the stream, or the stream must be closed before the library is
   unloaded. */
int setvbuf(FILE* a, char* b, int c, size_t d) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a, char* b, int c, size_t d))CLibrary("setvbuf"))(a, b, c, d);
  }
  return ((int (*)(FILE* a, char* b, int c, size_t d))ClientRuntimeSlots[8])(a, b, c, d);
}

void setbuf(FILE* a, char* b) {
  if (ClientRuntimeSlots == NULL) {
    ((void (*)(FILE* a, char* b))CLibrary("setbuf"))(a, b);
    /* The stubs without a result need this explicit return after the fallback. Without it control
       would run on to the table call and index a null pointer: slot 9 with 8-byte pointers would
       be read from address 72. */
    return;
  }
  ((void (*)(FILE* a, char* b))ClientRuntimeSlots[9])(a, b);
}

/* Unlike printf below, which answers -1 by itself, this does reach the table, so replacing one by
   the other changes what the caller sees. */
int vprintf(const char* a, va_list b) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char* a, va_list b))CLibrary("vprintf"))(a, b);
  }
  return ((int (*)(const char* a, va_list b))ClientRuntimeSlots[10])(a, b);
}

/* fprintf uses this same slot under the name SLOT_VFPRINTF. The argument list is used up by the
   call; the caller may then do no more with it than va_end. */
int vfprintf(FILE* a, const char* b, va_list c) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a, const char* b, va_list c))CLibrary("vfprintf"))(a, b, c);
  }
  return ((int (*)(FILE* a, const char* b, va_list c))ClientRuntimeSlots[11])(a, b, c);
}

int vsprintf(char* a, const char* b, va_list c) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(char* a, const char* b, va_list c))CLibrary("vsprintf"))(a, b, c);
  }
  return ((int (*)(char* a, const char* b, va_list c))ClientRuntimeSlots[12])(a, b, c);
}

/* The literals jump from 12 to 16 because slots 13 to 15 hold the scanf family, which takes
   variable arguments and is defined near the end. */
int fgetc(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a))CLibrary("fgetc"))(a);
  }
  return ((int (*)(FILE* a))ClientRuntimeSlots[16])(a);
}

char* fgets(char* a, int b, FILE* c) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(char* a, int b, FILE* c))CLibrary("fgets"))(a, b, c);
  }
  return ((char* (*)(char* a, int b, FILE* c))ClientRuntimeSlots[17])(a, b, c);
}

int fputc(int a, FILE* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a, FILE* b))CLibrary("fputc"))(a, b);
  }
  return ((int (*)(int a, FILE* b))ClientRuntimeSlots[18])(a, b);
}

int fputs(const char* a, FILE* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char* a, FILE* b))CLibrary("fputs"))(a, b);
  }
  return ((int (*)(const char* a, FILE* b))ClientRuntimeSlots[19])(a, b);
}

/* A slot of its own, separate from fgetc's slot 16, so replacing the function in one of them
   leaves the other as it was. putc and fputc are separate in the same way, with slots 23 and 18. */
int getc(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a))CLibrary("getc"))(a);
  }
  return ((int (*)(FILE* a))ClientRuntimeSlots[20])(a);
}

int getchar(void) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(void))CLibrary("getchar"))();
  }
  return ((int (*)(void))ClientRuntimeSlots[21])();
}

char* gets(char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(char* a))CLibrary("gets"))(a);
  }
  return ((char* (*)(char* a))ClientRuntimeSlots[22])(a);
}

int putc(int a, FILE* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a, FILE* b))CLibrary("putc"))(a, b);
  }
  return ((int (*)(int a, FILE* b))ClientRuntimeSlots[23])(a, b);
}

int putchar(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("putchar"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[24])(a);
}

/* Compilers may turn a printf of a plain text ending in a newline into a call of puts. Such a call
   arrives here and goes to slot 25, although printf itself returns -1 without output. */
int puts(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char* a))CLibrary("puts"))(a);
  }
  return ((int (*)(const char* a))ClientRuntimeSlots[25])(a);
}

int ungetc(int a, FILE* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a, FILE* b))CLibrary("ungetc"))(a, b);
  }
  return ((int (*)(int a, FILE* b))ClientRuntimeSlots[26])(a, b);
}

/* b is the item size and c the item count, and the result counts items, not bytes. Both are
   size_t, so exchanging them in a cast or call would compile without a warning. */
size_t fread(void* a, size_t b, size_t c, FILE* d) {
  if (ClientRuntimeSlots == NULL) {
    return ((size_t (*)(void* a, size_t b, size_t c, FILE* d))CLibrary("fread"))(a, b, c, d);
  }
  return ((size_t (*)(void* a, size_t b, size_t c, FILE* d))ClientRuntimeSlots[27])(a, b, c, d);
}

size_t fwrite(const void* a, size_t b, size_t c, FILE* d) {
  if (ClientRuntimeSlots == NULL) {
    return ((size_t (*)(const void* a, size_t b, size_t c, FILE* d))CLibrary("fwrite"))(a, b, c, d);
  }
  return ((size_t (*)(const void* a, size_t b, size_t c, FILE* d))ClientRuntimeSlots[28])(a, b, c, d);
}

/* The offset is long in both casts. Declaring it int would cut off large offsets without any
   message, since the untyped slot gives the compiler nothing to compare with. */
int fseek(FILE* a, long b, int c) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a, long b, int c))CLibrary("fseek"))(a, b, c);
  }
  return ((int (*)(FILE* a, long b, int c))ClientRuntimeSlots[29])(a, b, c);
}

long ftell(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((long (*)(FILE* a))CLibrary("ftell"))(a);
  }
  return ((long (*)(FILE* a))ClientRuntimeSlots[30])(a);
}

void rewind(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    ((void (*)(FILE* a))CLibrary("rewind"))(a);
    return;
  }
  ((void (*)(FILE* a))ClientRuntimeSlots[31])(a);
}

/* The callee writes the position through b, whose size is unknown here. The caller must have
   allocated it with the type the C library's header defines. */
int fgetpos(FILE* a, fpos_t* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a, fpos_t* b))CLibrary("fgetpos"))(a, b);
  }
  return ((int (*)(FILE* a, fpos_t* b))ClientRuntimeSlots[32])(a, b);
}

int fsetpos(FILE* a, const fpos_t* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a, const fpos_t* b))CLibrary("fsetpos"))(a, b);
  }
  return ((int (*)(FILE* a, const fpos_t* b))ClientRuntimeSlots[33])(a, b);
}

void clearerr(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    ((void (*)(FILE* a))CLibrary("clearerr"))(a);
    return;
  }
  ((void (*)(FILE* a))ClientRuntimeSlots[34])(a);
}

int feof(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a))CLibrary("feof"))(a);
  }
  return ((int (*)(FILE* a))ClientRuntimeSlots[35])(a);
}

int ferror(FILE* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(FILE* a))CLibrary("ferror"))(a);
  }
  return ((int (*)(FILE* a))ClientRuntimeSlots[36])(a);
}

/* perror reports errno as it stands. Once the library is attached the stub does nothing but load
   the slot before the call, so the value the caller left is still there. */
void perror(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    ((void (*)(const char* a))CLibrary("perror"))(a);
    return;
  }
  ((void (*)(const char* a))ClientRuntimeSlots[37])(a);
}

/* The character tests and conversions in slots 38 to 50 pass the int on as it came, with no
   narrowing. The caller must keep the C rule of giving an unsigned char value or EOF; a negative
   plain char has to be converted first. */
int isalnum(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("isalnum"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[38])(a);
}

int isalpha(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("isalpha"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[39])(a);
}

int iscntrl(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("iscntrl"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[40])(a);
}

int isdigit(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("isdigit"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[41])(a);
}

int isgraph(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("isgraph"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[42])(a);
}

int islower(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("islower"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[43])(a);
}

int isprint(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("isprint"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[44])(a);
}

int ispunct(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("ispunct"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[45])(a);
}

int isspace(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("isspace"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[46])(a);
}

int isupper(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("isupper"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[47])(a);
}

int isxdigit(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("isxdigit"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[48])(a);
}

int tolower(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("tolower"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[49])(a);
}

int toupper(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("toupper"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[50])(a);
}

/* Compilers know the string and memory functions and may expand a call in place. Such a call does
   not arrive at the stub, so a replaced slot cannot be relied on to see every copy the library
   makes. */
char* strcpy(char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(char* a, const char* b))CLibrary("strcpy"))(a, b);
  }
  return ((char* (*)(char* a, const char* b))ClientRuntimeSlots[51])(a, b);
}

char* strncpy(char* a, const char* b, size_t c) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(char* a, const char* b, size_t c))CLibrary("strncpy"))(a, b, c);
  }
  return ((char* (*)(char* a, const char* b, size_t c))ClientRuntimeSlots[52])(a, b, c);
}

char* strcat(char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(char* a, const char* b))CLibrary("strcat"))(a, b);
  }
  return ((char* (*)(char* a, const char* b))ClientRuntimeSlots[53])(a, b);
}

char* strncat(char* a, const char* b, size_t c) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(char* a, const char* b, size_t c))CLibrary("strncat"))(a, b, c);
  }
  return ((char* (*)(char* a, const char* b, size_t c))ClientRuntimeSlots[54])(a, b, c);
}

int strcmp(const char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char* a, const char* b))CLibrary("strcmp"))(a, b);
  }
  return ((int (*)(const char* a, const char* b))ClientRuntimeSlots[55])(a, b);
}

int strncmp(const char* a, const char* b, size_t c) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char* a, const char* b, size_t c))CLibrary("strncmp"))(a, b, c);
  }
  return ((int (*)(const char* a, const char* b, size_t c))ClientRuntimeSlots[56])(a, b, c);
}

/* The search takes a const string but returns a plain pointer into it, as the C standard declares
   it. The stub keeps that signature; whether the result may be written through depends on the
   caller's string. */
char* strchr(const char* a, int b) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(const char* a, int b))CLibrary("strchr"))(a, b);
  }
  return ((char* (*)(const char* a, int b))ClientRuntimeSlots[57])(a, b);
}

char* strrchr(const char* a, int b) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(const char* a, int b))CLibrary("strrchr"))(a, b);
  }
  return ((char* (*)(const char* a, int b))ClientRuntimeSlots[58])(a, b);
}

size_t strspn(const char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((size_t (*)(const char* a, const char* b))CLibrary("strspn"))(a, b);
  }
  return ((size_t (*)(const char* a, const char* b))ClientRuntimeSlots[59])(a, b);
}

size_t strcspn(const char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((size_t (*)(const char* a, const char* b))CLibrary("strcspn"))(a, b);
  }
  return ((size_t (*)(const char* a, const char* b))ClientRuntimeSlots[60])(a, b);
}

char* strpbrk(const char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(const char* a, const char* b))CLibrary("strpbrk"))(a, b);
  }
  return ((char* (*)(const char* a, const char* b))ClientRuntimeSlots[61])(a, b);
}

char* strstr(const char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(const char* a, const char* b))CLibrary("strstr"))(a, b);
  }
  return ((char* (*)(const char* a, const char* b))ClientRuntimeSlots[62])(a, b);
}

size_t strlen(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((size_t (*)(const char* a))CLibrary("strlen"))(a);
  }
  return ((size_t (*)(const char* a))ClientRuntimeSlots[63])(a);
}

/* The text belongs to the called function, so the caller must not free it, and a later call may
   overwrite it. */
char* strerror(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(int a))CLibrary("strerror"))(a);
  }
  return ((char* (*)(int a))ClientRuntimeSlots[64])(a);
}

/* strtok remembers its position between calls, and that memory sits behind the slot, not in the
   library. A scan here and one made by the viewer through the same function disturb each other,
   and a scan should not be begun before attachment and continued after it. */
char* strtok(char* a, const char* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(char* a, const char* b))CLibrary("strtok"))(a, b);
  }
  return ((char* (*)(char* a, const char* b))ClientRuntimeSlots[65])(a, b);
}

/* Compilers also emit calls of memcpy, memmove, memset and memcmp on their own, for example to
   copy a structure, so these stubs can run for code that does not name them. Keep the bodies as
   plain forwarding: a copy loop written here could itself be compiled into a call of memcpy. */
void* memcpy(void* a, const void* b, size_t c) {
  if (ClientRuntimeSlots == NULL) {
    return ((void* (*)(void* a, const void* b, size_t c))CLibrary("memcpy"))(a, b, c);
  }
  return ((void* (*)(void* a, const void* b, size_t c))ClientRuntimeSlots[66])(a, b, c);
}

void* memmove(void* a, const void* b, size_t c) {
  if (ClientRuntimeSlots == NULL) {
    return ((void* (*)(void* a, const void* b, size_t c))CLibrary("memmove"))(a, b, c);
  }
  return ((void* (*)(void* a, const void* b, size_t c))ClientRuntimeSlots[67])(a, b, c);
}

int memcmp(const void* a, const void* b, size_t c) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const void* a, const void* b, size_t c))CLibrary("memcmp"))(a, b, c);
  }
  return ((int (*)(const void* a, const void* b, size_t c))ClientRuntimeSlots[68])(a, b, c);
}

void* memchr(const void* a, int b, size_t c) {
  if (ClientRuntimeSlots == NULL) {
    return ((void* (*)(const void* a, int b, size_t c))CLibrary("memchr"))(a, b, c);
  }
  return ((void* (*)(const void* a, int b, size_t c))ClientRuntimeSlots[69])(a, b, c);
}

void* memset(void* a, int b, size_t c) {
  if (ClientRuntimeSlots == NULL) {
    return ((void* (*)(void* a, int b, size_t c))CLibrary("memset"))(a, b, c);
  }
  return ((void* (*)(void* a, int b, size_t c))ClientRuntimeSlots[70])(a, b, c);
}

/* Slots 71 to 92 take floating-point arguments. The casts must say double, because on common
   platforms such values travel in other registers than integers, and a wrong type would hand the
   callee an unrelated value. */
double sin(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("sin"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[71])(a);
}

double cos(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("cos"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[72])(a);
}

double tan(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("tan"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[73])(a);
}

double asin(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("asin"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[74])(a);
}

double acos(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("acos"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[75])(a);
}

double atan(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("atan"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[76])(a);
}

/* The arguments keep their order, ordinate first, so atan2(1, 0) reaches the slot as (1, 0). Among
   the stubs here rename is the one that exchanges its arguments. */
double atan2(double a, double b) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a, double b))CLibrary("atan2"))(a, b);
  }
  return ((double (*)(double a, double b))ClientRuntimeSlots[77])(a, b);
}

double sinh(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("sinh"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[78])(a);
}

double cosh(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("cosh"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[79])(a);
}

double tanh(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("tanh"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[80])(a);
}

double exp(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("exp"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[81])(a);
}

double log(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("log"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[82])(a);
}

double log10(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("log10"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[83])(a);
}

double pow(double a, double b) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a, double b))CLibrary("pow"))(a, b);
  }
  return ((double (*)(double a, double b))ClientRuntimeSlots[84])(a, b);
}

double sqrt(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("sqrt"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[85])(a);
}

double ceil(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("ceil"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[86])(a);
}

double floor(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("floor"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[87])(a);
}

double fabs(double a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a))CLibrary("fabs"))(a);
  }
  return ((double (*)(double a))ClientRuntimeSlots[88])(a);
}

double ldexp(double a, int b) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a, int b))CLibrary("ldexp"))(a, b);
  }
  return ((double (*)(double a, int b))ClientRuntimeSlots[89])(a, b);
}

/* There are two results: the fraction is returned and the exponent is written through b by the
   callee. For 8.0 they are 0.5 and 4. modf below works the same way with a double behind its
   pointer. */
double frexp(double a, int* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a, int* b))CLibrary("frexp"))(a, b);
  }
  return ((double (*)(double a, int* b))ClientRuntimeSlots[90])(a, b);
}

double modf(double a, double* b) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a, double* b))CLibrary("modf"))(a, b);
  }
  return ((double (*)(double a, double* b))ClientRuntimeSlots[91])(a, b);
}

double fmod(double a, double b) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(double a, double b))CLibrary("fmod"))(a, b);
  }
  return ((double (*)(double a, double b))ClientRuntimeSlots[92])(a, b);
}

double atof(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(const char* a))CLibrary("atof"))(a);
  }
  return ((double (*)(const char* a))ClientRuntimeSlots[93])(a);
}

int atoi(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char* a))CLibrary("atoi"))(a);
  }
  return ((int (*)(const char* a))ClientRuntimeSlots[94])(a);
}

long atol(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((long (*)(const char* a))CLibrary("atol"))(a);
  }
  return ((long (*)(const char* a))ClientRuntimeSlots[95])(a);
}

double strtod(const char* a, char** b) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(const char* a, char** b))CLibrary("strtod"))(a, b);
  }
  return ((double (*)(const char* a, char** b))ClientRuntimeSlots[96])(a, b);
}

/* A null b goes on unchanged; by the C standard it means that the caller does not want the end
   position. The same holds for strtod and strtoul. */
long strtol(const char* a, char** b, int c) {
  if (ClientRuntimeSlots == NULL) {
    return ((long (*)(const char* a, char** b, int c))CLibrary("strtol"))(a, b, c);
  }
  return ((long (*)(const char* a, char** b, int c))ClientRuntimeSlots[97])(a, b, c);
}

unsigned long strtoul(const char* a, char** b, int c) {
  if (ClientRuntimeSlots == NULL) {
    return ((unsigned long (*)(const char* a, char** b, int c))CLibrary("strtoul"))(a, b, c);
  }
  return ((unsigned long (*)(const char* a, char** b, int c))ClientRuntimeSlots[98])(a, b, c);
}

/* Draws from the generator that srand seeds, so the two slots, 99 and 100, must belong to the same
   implementation. Once attached, numbers drawn here advance the sequence that the viewer's own
   calls of rand see. */
int rand(void) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(void))CLibrary("rand"))();
  }
  return ((int (*)(void))ClientRuntimeSlots[99])();
}

/* Seeding after attachment restarts the sequence for the viewer as well. A seed set earlier went
   to the C library's function directly. */
void srand(unsigned a) {
  if (ClientRuntimeSlots == NULL) {
    ((void (*)(unsigned a))CLibrary("srand"))(a);
    return;
  }
  ((void (*)(unsigned a))ClientRuntimeSlots[100])(a);
}

void* calloc(size_t a, size_t b) {
  if (ClientRuntimeSlots == NULL) {
    return ((void* (*)(size_t a, size_t b))CLibrary("calloc"))(a, b);
  }
  return ((void* (*)(size_t a, size_t b))ClientRuntimeSlots[101])(a, b);
}

/* Blocks obtained here after attachment come from the viewer's heap, so the library and the viewer
   may free each other's blocks. calloc, realloc and free must stay on the same side of the table
   test as malloc for this to hold. */
void* malloc(size_t a) {
  if (ClientRuntimeSlots == NULL) {
    return ((void* (*)(size_t a))CLibrary("malloc"))(a);
  }
  return ((void* (*)(size_t a))ClientRuntimeSlots[102])(a);
}

/* A block allocated before attachment may arrive here afterwards and then goes to slot 103. This
   requires the viewer's allocator to be the one the C library lookup found. */
void* realloc(void* a, size_t b) {
  if (ClientRuntimeSlots == NULL) {
    return ((void* (*)(void* a, size_t b))CLibrary("realloc"))(a, b);
  }
  return ((void* (*)(void* a, size_t b))ClientRuntimeSlots[103])(a, b);
}

/* A null pointer is passed on without a test, since the standard free accepts it. As with realloc,
   a block from before attachment is released through the table if the library has been attached in
   the meantime. */
void free(void* a) {
  if (ClientRuntimeSlots == NULL) {
    ((void (*)(void* a))CLibrary("free"))(a);
    return;
  }
  ((void (*)(void* a))ClientRuntimeSlots[104])(a);
}

/* The literal jumps from 104 to 107 because abort and exit hold slots 105 and 106. The handler is
   code of this library placed on the viewer's exit list, so the library must still be loaded when
   that list runs. */
int atexit(void (*a)(void)) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(void (*a)(void)))CLibrary("atexit"))(a);
  }
  return ((int (*)(void (*a)(void)))ClientRuntimeSlots[107])(a);
}

int system(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char* a))CLibrary("system"))(a);
  }
  return ((int (*)(const char* a))ClientRuntimeSlots[108])(a);
}

/* The result points into the environment, not at a copy, so the caller must neither free nor
   change it. */
char* getenv(const char* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(const char* a))CLibrary("getenv"))(a);
  }
  return ((char* (*)(const char* a))ClientRuntimeSlots[109])(a);
}

/* The order is key, array, count, item size. Count and size have the same type, so a mix-up in
   either cast or call would go unnoticed by the compiler. */
void* bsearch(const void* a, const void* b, size_t c, size_t d, Compare e) {
  if (ClientRuntimeSlots == NULL) {
    return ((void* (*)(const void* a, const void* b, size_t c, size_t d, Compare e))CLibrary("bsearch"))(a, b, c, d, e);
  }
  return ((void* (*)(const void* a, const void* b, size_t c, size_t d, Compare e))ClientRuntimeSlots[110])(a, b, c, d, e);
}

/* Here the count is b and the item size c, one place earlier than in bsearch, because there is no
   key. */
void qsort(void* a, size_t b, size_t c, Compare d) {
  if (ClientRuntimeSlots == NULL) {
    ((void (*)(void* a, size_t b, size_t c, Compare d))CLibrary("qsort"))(a, b, c, d);
    return;
  }
  ((void (*)(void* a, size_t b, size_t c, Compare d))ClientRuntimeSlots[111])(a, b, c, d);
}

int abs(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("abs"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[112])(a);
}

long labs(long a) {
  if (ClientRuntimeSlots == NULL) {
    return ((long (*)(long a))CLibrary("labs"))(a);
  }
  return ((long (*)(long a))ClientRuntimeSlots[113])(a);
}

/* The structure comes back by value, so the cast has to name div_t itself. A cast to a function
   returning int would lose the remainder. */
div_t div(int a, int b) {
  if (ClientRuntimeSlots == NULL) {
    return ((div_t (*)(int a, int b))CLibrary("div"))(a, b);
  }
  return ((div_t (*)(int a, int b))ClientRuntimeSlots[114])(a, b);
}

ldiv_t ldiv(long a, long b) {
  if (ClientRuntimeSlots == NULL) {
    return ((ldiv_t (*)(long a, long b))CLibrary("ldiv"))(a, b);
  }
  return ((ldiv_t (*)(long a, long b))ClientRuntimeSlots[115])(a, b);
}

/* Signal handling belongs to the whole process, so the returned previous handler may be one the
   viewer installed. A library that sets a handler should keep this result and restore it before it
   is unloaded, or a later signal would jump into code that is gone. */
SignalHandler signal(int a, SignalHandler b) {
  if (ClientRuntimeSlots == NULL) {
    return ((SignalHandler (*)(int a, SignalHandler b))CLibrary("signal"))(a, b);
  }
  return ((SignalHandler (*)(int a, SignalHandler b))ClientRuntimeSlots[118])(a, b);
}

int raise(int a) {
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(int a))CLibrary("raise"))(a);
  }
  return ((int (*)(int a))ClientRuntimeSlots[119])(a);
}

clock_t clock(void) {
  if (ClientRuntimeSlots == NULL) {
    return ((clock_t (*)(void))CLibrary("clock"))();
  }
  return ((clock_t (*)(void))ClientRuntimeSlots[120])();
}

/* The time is returned and, when a is not null, also stored through it by the callee. The pointer
   is passed on without a test. */
time_t time(time_t* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((time_t (*)(time_t* a))CLibrary("time"))(a);
  }
  return ((time_t (*)(time_t* a))ClientRuntimeSlots[121])(a);
}

double difftime(time_t a, time_t b) {
  if (ClientRuntimeSlots == NULL) {
    return ((double (*)(time_t a, time_t b))CLibrary("difftime"))(a, b);
  }
  return ((double (*)(time_t a, time_t b))ClientRuntimeSlots[122])(a, b);
}

time_t mktime(struct tm* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((time_t (*)(struct tm* a))CLibrary("mktime"))(a);
  }
  return ((time_t (*)(struct tm* a))ClientRuntimeSlots[123])(a);
}

char* asctime(const struct tm* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(const struct tm* a))CLibrary("asctime"))(a);
  }
  return ((char* (*)(const struct tm* a))ClientRuntimeSlots[124])(a);
}

/* The text lies in static storage of the called function, as with asctime. A later call, from the
   viewer too, may overwrite it, so copy it before calling again. */
char* ctime(const time_t* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((char* (*)(const time_t* a))CLibrary("ctime"))(a);
  }
  return ((char* (*)(const time_t* a))ClientRuntimeSlots[125])(a);
}

/* The structure is also static storage behind the slot: use or copy the fields before the next
   time conversion, and do not free the pointer. */
struct tm* gmtime(const time_t* a) {
  if (ClientRuntimeSlots == NULL) {
    return ((struct tm* (*)(const time_t* a))CLibrary("gmtime"))(a);
  }
  return ((struct tm* (*)(const time_t* a))ClientRuntimeSlots[126])(a);
}

/* The last of the function slots. The table entries after it, 128 and 129, stand for the host
   words that the client layer copies at load, so they must not be called as functions. */
size_t strftime(char* a, size_t b, const char* c, const struct tm* d) {
  if (ClientRuntimeSlots == NULL) {
    return ((size_t (*)(char* a, size_t b, const char* c, const struct tm* d))CLibrary("strftime"))(a, b, c, d);
  }
  return ((size_t (*)(char* a, size_t b, const char* c, const struct tm* d))ClientRuntimeSlots[127])(a, b, c, d);
}

/* The stubs that differ from a plain call. */

int rename(const char* old_name, const char* new_name) {
  /* The fallback keeps the standard order, while the table call exchanges it. rename("a", "b")
     calls the C library with ("a", "b") but slot 5 with ("b", "a"). Both parameters have the same
     type, so making the two branches look alike would compile and rename the wrong way round. */
  if (ClientRuntimeSlots == NULL) {
    return ((int (*)(const char*, const char*))CLibrary("rename"))(old_name, new_name);
  }
  /* The viewer's slot takes the new name first. */
  return ((int (*)(const char*, const char*))ClientRuntimeSlots[SLOT_RENAME])(new_name, old_name);
}

int printf(const char* format, ...) {
  /* A library has no output channel of its own. */
  (void)format;
  /* The standard's sign of failure, returned without looking at the table, so the result is the
     same before and after attachment and the arguments are not read. */
  return -1;
}

/* Variable arguments cannot be handed on to another function with variable arguments, so they are
   gathered in a va_list and given to vfprintf's slot. fprintf therefore follows whatever slot 11
   holds. */
int fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  /* Just the address depends on attachment. Choosing it first lets one call serve both cases, so
     that va_end is reached on either path. */
  void* vfprintf_slot = ClientRuntimeSlots != NULL ? ClientRuntimeSlots[SLOT_VFPRINTF] : CLibrary("vfprintf");
  int result = ((int (*)(FILE*, const char*, va_list))vfprintf_slot)(stream, format, args);
  /* Must come after the call and before the return: the callee has used the list up, and C
     requires each va_start to be matched in the same function. */
  va_end(args);
  return result;
}

/* The same way through as fprintf, with slot 12. The buffer's size is not passed on, so the caller
   must provide room for the whole text and its closing zero. */
int sprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  void* vsprintf_slot = ClientRuntimeSlots != NULL ? ClientRuntimeSlots[SLOT_VSPRINTF] : CLibrary("vsprintf");
  int result = ((int (*)(char*, const char*, va_list))vsprintf_slot)(buffer, format, args);
  va_end(args);
  return result;
}

/* The scanf family has no fallback to the C library: before attachment the result is -1 and none
   of the caller's variables is written. Afterwards the slot receives a va_list, not separate
   arguments, so a function put there must have the signature of vscanf. */
int scanf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  /* The viewer answers -1; so does the library before it is attached. */
  int result = ClientRuntimeSlots != NULL ? ((int (*)(const char*, va_list))ClientRuntimeSlots[SLOT_SCANF])(format, args) : -1;
  va_end(args);
  return result;
}

/* Works like scanf, with the stream first and slot 14. Before attachment the stream is not
   touched, so no input is consumed. */
int fscanf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  /* The viewer answers -1; so does the library before it is attached. */
  int result = ClientRuntimeSlots != NULL ? ((int (*)(FILE*, const char*, va_list))ClientRuntimeSlots[SLOT_FSCANF])(stream, format, args) : -1;
  va_end(args);
  return result;
}

/* Works like scanf, with the text to be read first and slot 15. */
int sscanf(const char* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  /* The viewer answers -1; so does the library before it is attached. */
  int result = ClientRuntimeSlots != NULL ? ((int (*)(const char*, const char*, va_list))ClientRuntimeSlots[SLOT_SSCANF])(text, format, args) : -1;
  va_end(args);
  return result;
}

void abort(void) {
  ((void (*)(void))(ClientRuntimeSlots != NULL ? ClientRuntimeSlots[SLOT_ABORT] : CLibrary("abort")))();
  /* Callers are compiled on the understanding that abort does not come back, and there may be no
     valid code after their call. If the function in the slot returns, the trap ends the process
     here. */
  __builtin_trap();
}

/* Once attached this runs the viewer's exit, and with it the viewer's exit list, so it ends the
   whole process and not just the library. */
void exit(int status) {
  ((void (*)(int))(ClientRuntimeSlots != NULL ? ClientRuntimeSlots[SLOT_EXIT] : CLibrary("exit")))(status);
  /* As in abort: catches a slot function that returns, since the caller's code does not allow for
     it. */
  __builtin_trap();
}

/* The environment is taken as void* because a jmp_buf is an array and arrives as a pointer; the
   stub passes it on unread. It must have been filled by the setjmp that belongs to the longjmp
   being called. */
void longjmp(void* environment, int value) {
  ((void (*)(void*, int))(ClientRuntimeSlots != NULL ? ClientRuntimeSlots[SLOT_LONGJMP] : CLibrary("longjmp")))(environment, value);
  /* Reached just when the called function comes back instead of jumping. The caller has no code
     for that case, so the process stops. */
  __builtin_trap();
}

/* The C library's headers send calls of the scanf family to these names.
 * (GCC knows the standard names' attributes and asks for them on the aliases;
 * these share the code. Clang does not ask.) */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-attributes"
#endif
/* An alias is a second name for the same code, so a call through either name gives the same
   answer. Without these names, library code built with the C library's headers would link straight
   to the C library and read input instead of getting the viewer's answer. The target of an alias
   must be defined in the same source file, so they have to stay beside the functions. */
int __isoc99_scanf(const char* format, ...) __attribute__((alias("scanf")));
int __isoc99_fscanf(FILE* stream, const char* format, ...) __attribute__((alias("fscanf")));
int __isoc99_sscanf(const char* text, const char* format, ...) __attribute__((alias("sscanf")));
