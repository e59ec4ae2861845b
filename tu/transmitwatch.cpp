#include "tu/transmitwatch.h"

void watchKeying(TransmitWatch& watch, long long nowMs) { watch.keyedAtMs = nowMs; }

bool transmitTimedOut(const TransmitWatch& watch, int timeoutSeconds, long long nowMs) {
    return timeoutSeconds > 0 && nowMs - watch.keyedAtMs >= timeoutSeconds * 1000LL;
}
