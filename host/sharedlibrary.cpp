/*
 * Wraps dlopen and dlsym so that a static build refuses every library through the same calls.
 */
#include "host/sharedlibrary.h"

#include <dlfcn.h>

namespace {

#ifdef ZEP_LINKED_STATICALLY
constexpr bool linkedStatically = true;
#else
constexpr bool linkedStatically = false;
#endif

}  // namespace

void* openSharedLibrary(std::initializer_list<const char*> sonames, Failure missing, Failure& err) {
    if constexpr (linkedStatically) {
        err = failureLinkedStatically;
        return nullptr;
    } else {
        // RTLD_NOW makes a library with unresolved functions fail here, not at a later call. An
        // empty list also answers `missing`.
        for (const char* name : sonames)
            if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
                err = 0;
                return handle;
            }
        err = missing;
        return nullptr;
    }
}

bool sharedLibrariesLoad() { return !linkedStatically; }

void* sharedLibrarySymbol(void* handle, const char* name) { return dlsym(handle, name); }
