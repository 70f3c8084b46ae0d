#include "platform/shared_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velor {

SharedLibrary::~SharedLibrary() {
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  ::FreeLibrary(static_cast<HMODULE>(handle_));
#else
  ::dlclose(handle_);
#endif
}

bool SharedLibrary::Open(const char* name) {
  if (handle_ != nullptr) return true;
#if defined(_WIN32)
  handle_ = reinterpret_cast<void*>(::LoadLibraryA(name));
#else
  // Every function is bound at once, so that a library that lacks one is
  // told now and not in the middle of a run; its symbols stay its own.
  handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
#endif
  return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
  return ::dlsym(handle_, name);
#endif
}

}  // namespace velor
