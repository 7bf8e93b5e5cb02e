// The math functions that ICU and the C++ runtime (both linked in) call,
// taken from the C library's math library when one is first called: most
// runs never call one (calendars other than the Gregorian, some number
// formats), and loading that library at start costs every run a third of a
// megabyte of pages. The program links with --as-needed, so with these
// defined it does not load the math library at start.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void* mathFunction(const char* name) {
  static void* library = ::dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  void* f = library ? ::dlsym(library, name) : nullptr;
  if (!f) {
    // The C library's own math library: missing only on a broken system.
    const char* what = "quillery: the math library (libm.so.6) could not be loaded\n";
    [[maybe_unused]] ssize_t n = ::write(2, what, std::strlen(what));
    std::abort();
  }
  return f;
}

}  // namespace

#define LAZY_MATH(ret, name, params, args)                                          \
  extern "C" ret name params {                                                      \
    static auto* const real = reinterpret_cast<ret(*) params>(mathFunction(#name)); \
    return real args;                                                               \
  }

LAZY_MATH(double, acos, (double x), (x))
LAZY_MATH(double, asin, (double x), (x))
LAZY_MATH(double, atan, (double x), (x))
LAZY_MATH(double, atan2, (double y, double x), (y, x))
LAZY_MATH(double, cos, (double x), (x))
LAZY_MATH(double, sin, (double x), (x))
LAZY_MATH(double, tan, (double x), (x))
LAZY_MATH(double, floor, (double x), (x))
LAZY_MATH(double, round, (double x), (x))
LAZY_MATH(double, fmod, (double x, double y), (x, y))
LAZY_MATH(double, modf, (double x, double* whole), (x, whole))
LAZY_MATH(double, log, (double x), (x))
LAZY_MATH(double, pow, (double x, double y), (x, y))
LAZY_MATH(float, expf, (float x), (x))
LAZY_MATH(float, tanhf, (float x), (x))
LAZY_MATH(void, sincos, (double x, double* s, double* c), (x, s, c))
