// A program floor reaching the machine past the emulated PC.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
