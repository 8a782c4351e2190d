// Stands in for the C++ runtime's demangler in the panel's exe (the link sends its callers here).
//
// Its one caller is the runtime's default terminate handler, which demangles the type name of an
// exception nobody caught for the message it writes to stderr. A windowed program has no stderr
// to read, and the demangler is about 45 KB of the exe. Answering "not a mangled name" makes the
// handler print the name as it is; the program still ends the same way.
#include <cstddef>

extern "C" char* __wrap___cxa_demangle(const char* /*mangledName*/, char* /*buffer*/,
                                        std::size_t* /*length*/, int* status) {
  constexpr int kNotAMangledName = -2;
  if (status != nullptr) *status = kNotAMangledName;
  return nullptr;
}
