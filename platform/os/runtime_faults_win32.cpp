// The C++ runtime's faults in keld.exe, which carries its own runtime: a standard container or
// thread call that fails ends in these functions. The runtime's versions build an exception object
// of each kind, and with them the exception classes, the error categories and a second,
// reference-counted string implementation, some 40 KB in every self-restoring file. Nothing in the
// program catches an exception, so each of these ends in std::terminate() all the same (the
// terminate handler names the fault and stops); going there directly keeps the bytes out.
// Every function of the runtime's set is here: one left out would bring the runtime's file back,
// and with it a second definition of the others, which the linker refuses.
//
// The allocation functions likewise: the runtime's operator new throws std::bad_alloc, which
// would have to be carried up through the program's frames, and those are built without unwind
// data (cmake/windows_build.cmake). The program installs no new-handler, so a handler is only
// called if one is there, and one that throws is not expected.
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// The allocation as the standard describes it, with the failure left to the caller.
void* AllocateOrNull(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    handler();
  }
}

}  // namespace

// The runtime's operator delete releases with free(), as these allocate with malloc().
void* operator new(std::size_t size) {
  if (void* block = AllocateOrNull(size)) return block;
  std::terminate();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }

namespace std {

[[noreturn]] void __throw_bad_exception() { std::terminate(); }
[[noreturn]] void __throw_bad_alloc() { std::terminate(); }
[[noreturn]] void __throw_bad_array_new_length() { std::terminate(); }
[[noreturn]] void __throw_bad_cast() { std::terminate(); }
[[noreturn]] void __throw_bad_typeid() { std::terminate(); }
[[noreturn]] void __throw_logic_error(const char*) { std::terminate(); }
[[noreturn]] void __throw_domain_error(const char*) { std::terminate(); }
[[noreturn]] void __throw_invalid_argument(const char*) { std::terminate(); }
[[noreturn]] void __throw_length_error(const char*) { std::terminate(); }
[[noreturn]] void __throw_out_of_range(const char*) { std::terminate(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { std::terminate(); }
[[noreturn]] void __throw_runtime_error(const char*) { std::terminate(); }
[[noreturn]] void __throw_range_error(const char*) { std::terminate(); }
[[noreturn]] void __throw_overflow_error(const char*) { std::terminate(); }
[[noreturn]] void __throw_underflow_error(const char*) { std::terminate(); }
[[noreturn]] void __throw_system_error(int) { std::terminate(); }
[[noreturn]] void __throw_bad_function_call() { std::terminate(); }

}  // namespace std
