// The C++ runtime's handler for an exception that nothing caught, in the restorer that carries its
// own runtime: the runtime's verbose handler brings the whole symbol demangler along (some 30 KB in
// every self-restoring file) to print one type name. Nothing is thrown across the program's own
// code, so reaching this is a fault: say so and stop.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  std::fputs("keld: internal error: an exception was not caught\n", stderr);
  std::abort();
}

}  // namespace __gnu_cxx
