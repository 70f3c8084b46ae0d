// A shared library loaded while the program runs, for code that is needed
// only by some runs: the library is mapped when Open is first called, and
// its functions are looked up by name.
#ifndef VELOR_PLATFORM_SHARED_LIBRARY_H_
#define VELOR_PLATFORM_SHARED_LIBRARY_H_

namespace velor {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  // Unloads the library.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library `name` (a file name the system's loader looks up, as
  // "libarchive.so.13"): true when it is loaded.
  bool Open(const char* name);
  // The address of the function `name` of the loaded library, or nullptr.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_SHARED_LIBRARY_H_
