#include "base/failure.h"

#include <cstring>

void failUnguarded(std::string_view what, int err) {
    std::string report{what};
    report += ": ";
    report += std::strerror(err);
    throw UnguardedFailure{report};
}
