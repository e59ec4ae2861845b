// Push-to-talk on a serial port's RTS or DTR line: an ioctl, done at once.
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/pttparts.h"

namespace {

int modemBit(PttMethod method) { return method == PttMethod::Rts ? TIOCM_RTS : TIOCM_DTR; }

Failure setLines(int fd, int bits, bool on) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return 0;
    // A pseudo-terminal, or a port whose driver has no modem lines.
    return errno == ENOTTY || errno == EINVAL ? pttNoModemLines : errno;
}

}  // namespace

Failure pttSerialOpen(PttControl& ptt) {
    const int fd = open(ptt.spec.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    Failure err = isatty(fd) ? 0 : pttNotASerialPort;
    // The kernel raises both lines on open: a radio keyed by either would transmit now.
    if (err == 0) err = setLines(fd, TIOCM_RTS | TIOCM_DTR, false);
    if (err != 0) {
        close(fd);
        return err;
    }
    ptt.fd = fd;
    return 0;
}

Failure pttSerialSet(PttControl& ptt, bool on) { return setLines(ptt.fd, modemBit(ptt.spec.method), on); }

void pttSerialClose(PttControl& ptt) {
    if (ptt.fd < 0) return;
    setLines(ptt.fd, TIOCM_RTS | TIOCM_DTR, false);
    close(ptt.fd);
    ptt.fd = -1;
}
