/* The runtime stubs: the standard C library as a library of the system sees
 * it. Each function calls the viewer's own through the runtime library
 * table, so the library shares the viewer's heap, streams, random seed and
 * exit list. This file deliberately includes no C library header: its
 * definitions take the place of the C library's within the library. */
#include <stdarg.h>
#include <stddef.h>

typedef struct _IO_FILE FILE;
typedef struct fpos_opaque fpos_t;
struct tm;
typedef long time_t;
typedef long clock_t;
typedef struct {
  int quot;
  int rem;
} div_t;
typedef struct {
  long quot;
  long rem;
} ldiv_t;
typedef int (*Compare)(const void*, const void*);
typedef void (*SignalHandler)(int);

/* Set by APIEntryPoint when the library is attached. */
extern void** ClientRuntimeSlots;

enum { SLOT_RENAME = 5, SLOT_VPRINTF = 10, SLOT_VFPRINTF = 11, SLOT_VSPRINTF = 12, SLOT_SCANF = 13,
       SLOT_FSCANF = 14, SLOT_SSCANF = 15, SLOT_ABORT = 105, SLOT_EXIT = 106, SLOT_LONGJMP = 117 };

FILE* fopen(const char* a, const char* b) {
  return ((FILE* (*)(const char* a, const char* b))ClientRuntimeSlots[0])(a, b);
}

FILE* freopen(const char* a, const char* b, FILE* c) {
  return ((FILE* (*)(const char* a, const char* b, FILE* c))ClientRuntimeSlots[1])(a, b, c);
}

int fflush(FILE* a) {
  return ((int (*)(FILE* a))ClientRuntimeSlots[2])(a);
}

int fclose(FILE* a) {
  return ((int (*)(FILE* a))ClientRuntimeSlots[3])(a);
}

int remove(const char* a) {
  return ((int (*)(const char* a))ClientRuntimeSlots[4])(a);
}

FILE* tmpfile(void) {
  return ((FILE* (*)(void))ClientRuntimeSlots[6])();
}

char* tmpnam(char* a) {
  return ((char* (*)(char* a))ClientRuntimeSlots[7])(a);
}

int setvbuf(FILE* a, char* b, int c, size_t d) {
  return ((int (*)(FILE* a, char* b, int c, size_t d))ClientRuntimeSlots[8])(a, b, c, d);
}

void setbuf(FILE* a, char* b) {
  ((void (*)(FILE* a, char* b))ClientRuntimeSlots[9])(a, b);
}

int vprintf(const char* a, va_list b) {
  return ((int (*)(const char* a, va_list b))ClientRuntimeSlots[10])(a, b);
}

int vfprintf(FILE* a, const char* b, va_list c) {
  return ((int (*)(FILE* a, const char* b, va_list c))ClientRuntimeSlots[11])(a, b, c);
}

int vsprintf(char* a, const char* b, va_list c) {
  return ((int (*)(char* a, const char* b, va_list c))ClientRuntimeSlots[12])(a, b, c);
}

int fgetc(FILE* a) {
  return ((int (*)(FILE* a))ClientRuntimeSlots[16])(a);
}

char* fgets(char* a, int b, FILE* c) {
  return ((char* (*)(char* a, int b, FILE* c))ClientRuntimeSlots[17])(a, b, c);
}

int fputc(int a, FILE* b) {
  return ((int (*)(int a, FILE* b))ClientRuntimeSlots[18])(a, b);
}

int fputs(const char* a, FILE* b) {
  return ((int (*)(const char* a, FILE* b))ClientRuntimeSlots[19])(a, b);
}

int getc(FILE* a) {
  return ((int (*)(FILE* a))ClientRuntimeSlots[20])(a);
}

int getchar(void) {
  return ((int (*)(void))ClientRuntimeSlots[21])();
}

char* gets(char* a) {
  return ((char* (*)(char* a))ClientRuntimeSlots[22])(a);
}

int putc(int a, FILE* b) {
  return ((int (*)(int a, FILE* b))ClientRuntimeSlots[23])(a, b);
}

int putchar(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[24])(a);
}

int puts(const char* a) {
  return ((int (*)(const char* a))ClientRuntimeSlots[25])(a);
}

int ungetc(int a, FILE* b) {
  return ((int (*)(int a, FILE* b))ClientRuntimeSlots[26])(a, b);
}

size_t fread(void* a, size_t b, size_t c, FILE* d) {
  return ((size_t (*)(void* a, size_t b, size_t c, FILE* d))ClientRuntimeSlots[27])(a, b, c, d);
}

size_t fwrite(const void* a, size_t b, size_t c, FILE* d) {
  return ((size_t (*)(const void* a, size_t b, size_t c, FILE* d))ClientRuntimeSlots[28])(a, b, c, d);
}

int fseek(FILE* a, long b, int c) {
  return ((int (*)(FILE* a, long b, int c))ClientRuntimeSlots[29])(a, b, c);
}

long ftell(FILE* a) {
  return ((long (*)(FILE* a))ClientRuntimeSlots[30])(a);
}

void rewind(FILE* a) {
  ((void (*)(FILE* a))ClientRuntimeSlots[31])(a);
}

int fgetpos(FILE* a, fpos_t* b) {
  return ((int (*)(FILE* a, fpos_t* b))ClientRuntimeSlots[32])(a, b);
}

int fsetpos(FILE* a, const fpos_t* b) {
  return ((int (*)(FILE* a, const fpos_t* b))ClientRuntimeSlots[33])(a, b);
}

void clearerr(FILE* a) {
  ((void (*)(FILE* a))ClientRuntimeSlots[34])(a);
}

int feof(FILE* a) {
  return ((int (*)(FILE* a))ClientRuntimeSlots[35])(a);
}

int ferror(FILE* a) {
  return ((int (*)(FILE* a))ClientRuntimeSlots[36])(a);
}

void perror(const char* a) {
  ((void (*)(const char* a))ClientRuntimeSlots[37])(a);
}

int isalnum(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[38])(a);
}

int isalpha(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[39])(a);
}

int iscntrl(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[40])(a);
}

int isdigit(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[41])(a);
}

int isgraph(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[42])(a);
}

int islower(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[43])(a);
}

int isprint(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[44])(a);
}

int ispunct(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[45])(a);
}

int isspace(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[46])(a);
}

int isupper(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[47])(a);
}

int isxdigit(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[48])(a);
}

int tolower(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[49])(a);
}

int toupper(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[50])(a);
}

char* strcpy(char* a, const char* b) {
  return ((char* (*)(char* a, const char* b))ClientRuntimeSlots[51])(a, b);
}

char* strncpy(char* a, const char* b, size_t c) {
  return ((char* (*)(char* a, const char* b, size_t c))ClientRuntimeSlots[52])(a, b, c);
}

char* strcat(char* a, const char* b) {
  return ((char* (*)(char* a, const char* b))ClientRuntimeSlots[53])(a, b);
}

char* strncat(char* a, const char* b, size_t c) {
  return ((char* (*)(char* a, const char* b, size_t c))ClientRuntimeSlots[54])(a, b, c);
}

int strcmp(const char* a, const char* b) {
  return ((int (*)(const char* a, const char* b))ClientRuntimeSlots[55])(a, b);
}

int strncmp(const char* a, const char* b, size_t c) {
  return ((int (*)(const char* a, const char* b, size_t c))ClientRuntimeSlots[56])(a, b, c);
}

char* strchr(const char* a, int b) {
  return ((char* (*)(const char* a, int b))ClientRuntimeSlots[57])(a, b);
}

char* strrchr(const char* a, int b) {
  return ((char* (*)(const char* a, int b))ClientRuntimeSlots[58])(a, b);
}

size_t strspn(const char* a, const char* b) {
  return ((size_t (*)(const char* a, const char* b))ClientRuntimeSlots[59])(a, b);
}

size_t strcspn(const char* a, const char* b) {
  return ((size_t (*)(const char* a, const char* b))ClientRuntimeSlots[60])(a, b);
}

char* strpbrk(const char* a, const char* b) {
  return ((char* (*)(const char* a, const char* b))ClientRuntimeSlots[61])(a, b);
}

char* strstr(const char* a, const char* b) {
  return ((char* (*)(const char* a, const char* b))ClientRuntimeSlots[62])(a, b);
}

size_t strlen(const char* a) {
  return ((size_t (*)(const char* a))ClientRuntimeSlots[63])(a);
}

char* strerror(int a) {
  return ((char* (*)(int a))ClientRuntimeSlots[64])(a);
}

char* strtok(char* a, const char* b) {
  return ((char* (*)(char* a, const char* b))ClientRuntimeSlots[65])(a, b);
}

void* memcpy(void* a, const void* b, size_t c) {
  return ((void* (*)(void* a, const void* b, size_t c))ClientRuntimeSlots[66])(a, b, c);
}

void* memmove(void* a, const void* b, size_t c) {
  return ((void* (*)(void* a, const void* b, size_t c))ClientRuntimeSlots[67])(a, b, c);
}

int memcmp(const void* a, const void* b, size_t c) {
  return ((int (*)(const void* a, const void* b, size_t c))ClientRuntimeSlots[68])(a, b, c);
}

void* memchr(const void* a, int b, size_t c) {
  return ((void* (*)(const void* a, int b, size_t c))ClientRuntimeSlots[69])(a, b, c);
}

void* memset(void* a, int b, size_t c) {
  return ((void* (*)(void* a, int b, size_t c))ClientRuntimeSlots[70])(a, b, c);
}

double sin(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[71])(a);
}

double cos(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[72])(a);
}

double tan(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[73])(a);
}

double asin(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[74])(a);
}

double acos(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[75])(a);
}

double atan(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[76])(a);
}

double atan2(double a, double b) {
  return ((double (*)(double a, double b))ClientRuntimeSlots[77])(a, b);
}

double sinh(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[78])(a);
}

double cosh(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[79])(a);
}

double tanh(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[80])(a);
}

double exp(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[81])(a);
}

double log(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[82])(a);
}

double log10(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[83])(a);
}

double pow(double a, double b) {
  return ((double (*)(double a, double b))ClientRuntimeSlots[84])(a, b);
}

double sqrt(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[85])(a);
}

double ceil(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[86])(a);
}

double floor(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[87])(a);
}

double fabs(double a) {
  return ((double (*)(double a))ClientRuntimeSlots[88])(a);
}

double ldexp(double a, int b) {
  return ((double (*)(double a, int b))ClientRuntimeSlots[89])(a, b);
}

double frexp(double a, int* b) {
  return ((double (*)(double a, int* b))ClientRuntimeSlots[90])(a, b);
}

double modf(double a, double* b) {
  return ((double (*)(double a, double* b))ClientRuntimeSlots[91])(a, b);
}

double fmod(double a, double b) {
  return ((double (*)(double a, double b))ClientRuntimeSlots[92])(a, b);
}

double atof(const char* a) {
  return ((double (*)(const char* a))ClientRuntimeSlots[93])(a);
}

int atoi(const char* a) {
  return ((int (*)(const char* a))ClientRuntimeSlots[94])(a);
}

long atol(const char* a) {
  return ((long (*)(const char* a))ClientRuntimeSlots[95])(a);
}

double strtod(const char* a, char** b) {
  return ((double (*)(const char* a, char** b))ClientRuntimeSlots[96])(a, b);
}

long strtol(const char* a, char** b, int c) {
  return ((long (*)(const char* a, char** b, int c))ClientRuntimeSlots[97])(a, b, c);
}

unsigned long strtoul(const char* a, char** b, int c) {
  return ((unsigned long (*)(const char* a, char** b, int c))ClientRuntimeSlots[98])(a, b, c);
}

int rand(void) {
  return ((int (*)(void))ClientRuntimeSlots[99])();
}

void srand(unsigned a) {
  ((void (*)(unsigned a))ClientRuntimeSlots[100])(a);
}

void* calloc(size_t a, size_t b) {
  return ((void* (*)(size_t a, size_t b))ClientRuntimeSlots[101])(a, b);
}

void* malloc(size_t a) {
  return ((void* (*)(size_t a))ClientRuntimeSlots[102])(a);
}

void* realloc(void* a, size_t b) {
  return ((void* (*)(void* a, size_t b))ClientRuntimeSlots[103])(a, b);
}

void free(void* a) {
  ((void (*)(void* a))ClientRuntimeSlots[104])(a);
}

int atexit(void (*a)(void)) {
  return ((int (*)(void (*a)(void)))ClientRuntimeSlots[107])(a);
}

int system(const char* a) {
  return ((int (*)(const char* a))ClientRuntimeSlots[108])(a);
}

char* getenv(const char* a) {
  return ((char* (*)(const char* a))ClientRuntimeSlots[109])(a);
}

void* bsearch(const void* a, const void* b, size_t c, size_t d, Compare e) {
  return ((void* (*)(const void* a, const void* b, size_t c, size_t d, Compare e))ClientRuntimeSlots[110])(a, b, c, d, e);
}

void qsort(void* a, size_t b, size_t c, Compare d) {
  ((void (*)(void* a, size_t b, size_t c, Compare d))ClientRuntimeSlots[111])(a, b, c, d);
}

int abs(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[112])(a);
}

long labs(long a) {
  return ((long (*)(long a))ClientRuntimeSlots[113])(a);
}

div_t div(int a, int b) {
  return ((div_t (*)(int a, int b))ClientRuntimeSlots[114])(a, b);
}

ldiv_t ldiv(long a, long b) {
  return ((ldiv_t (*)(long a, long b))ClientRuntimeSlots[115])(a, b);
}

SignalHandler signal(int a, SignalHandler b) {
  return ((SignalHandler (*)(int a, SignalHandler b))ClientRuntimeSlots[118])(a, b);
}

int raise(int a) {
  return ((int (*)(int a))ClientRuntimeSlots[119])(a);
}

clock_t clock(void) {
  return ((clock_t (*)(void))ClientRuntimeSlots[120])();
}

time_t time(time_t* a) {
  return ((time_t (*)(time_t* a))ClientRuntimeSlots[121])(a);
}

double difftime(time_t a, time_t b) {
  return ((double (*)(time_t a, time_t b))ClientRuntimeSlots[122])(a, b);
}

time_t mktime(struct tm* a) {
  return ((time_t (*)(struct tm* a))ClientRuntimeSlots[123])(a);
}

char* asctime(const struct tm* a) {
  return ((char* (*)(const struct tm* a))ClientRuntimeSlots[124])(a);
}

char* ctime(const time_t* a) {
  return ((char* (*)(const time_t* a))ClientRuntimeSlots[125])(a);
}

struct tm* gmtime(const time_t* a) {
  return ((struct tm* (*)(const time_t* a))ClientRuntimeSlots[126])(a);
}

size_t strftime(char* a, size_t b, const char* c, const struct tm* d) {
  return ((size_t (*)(char* a, size_t b, const char* c, const struct tm* d))ClientRuntimeSlots[127])(a, b, c, d);
}

/* The stubs that differ from a plain call. */

int rename(const char* old_name, const char* new_name) {
  /* The viewer's slot takes the new name first. */
  return ((int (*)(const char*, const char*))ClientRuntimeSlots[SLOT_RENAME])(new_name, old_name);
}

int printf(const char* format, ...) {
  /* A library has no output channel of its own. */
  (void)format;
  return -1;
}

int fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = ((int (*)(FILE*, const char*, va_list))ClientRuntimeSlots[SLOT_VFPRINTF])(stream, format, args);
  va_end(args);
  return result;
}

int sprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = ((int (*)(char*, const char*, va_list))ClientRuntimeSlots[SLOT_VSPRINTF])(buffer, format, args);
  va_end(args);
  return result;
}

int scanf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = ((int (*)(const char*, va_list))ClientRuntimeSlots[SLOT_SCANF])(format, args);
  va_end(args);
  return result;
}

int fscanf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = ((int (*)(FILE*, const char*, va_list))ClientRuntimeSlots[SLOT_FSCANF])(stream, format, args);
  va_end(args);
  return result;
}

int sscanf(const char* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = ((int (*)(const char*, const char*, va_list))ClientRuntimeSlots[SLOT_SSCANF])(text, format, args);
  va_end(args);
  return result;
}

void abort(void) {
  ((void (*)(void))ClientRuntimeSlots[SLOT_ABORT])();
  __builtin_trap();
}

void exit(int status) {
  ((void (*)(int))ClientRuntimeSlots[SLOT_EXIT])(status);
  __builtin_trap();
}

void longjmp(void* environment, int value) {
  ((void (*)(void*, int))ClientRuntimeSlots[SLOT_LONGJMP])(environment, value);
  __builtin_trap();
}

/* The C library's headers send calls of the scanf family to these names.
 * (The compiler knows the standard names' attributes; these share the code.) */
#pragma GCC diagnostic ignored "-Wmissing-attributes"
int __isoc99_scanf(const char* format, ...) __attribute__((alias("scanf")));
int __isoc99_fscanf(FILE* stream, const char* format, ...) __attribute__((alias("fscanf")));
int __isoc99_sscanf(const char* text, const char* format, ...) __attribute__((alias("sscanf")));
