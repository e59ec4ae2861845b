// System libraries that only some paths use (the sound card, sound files, rig control),
// loaded at run time when a path first needs one, so a zep on a serial port maps none of
// them. A library is opened by its sonames, the first that loads, and its functions bound
// by name; a binary linked statically loads none (a second C library inside it would be
// unsound), and says so.
#pragma once

#include <initializer_list>

#include "base/failure.h"

// The handle of the first of `sonames` that loads, or nullptr: the failure then is
// `missing`, or failureLinkedStatically in a static build.
void* openSharedLibrary(std::initializer_list<const char*> sonames, Failure missing, Failure& err);

// False in a static build, where every library is refused with failureLinkedStatically.
bool sharedLibrariesLoad();

void* sharedLibrarySymbol(void* handle, const char* name);

// Binds `f` to the function `name`; false when the library lacks it.
template <typename F>
bool bindFunction(void* handle, const char* name, F& f) {
    f = reinterpret_cast<F>(sharedLibrarySymbol(handle, name));
    return f != nullptr;
}
