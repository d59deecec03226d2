// The kernel's termios2 calls, for rates that have no Bnnn constant. This
// file cannot include <termios.h>: the kernel's header defines its own.
#include "platform/SerialPort.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace platform {

bool SetCustomSpeed(int fd, unsigned rate)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    return ioctl(fd, TCSETS2, &t) == 0;
}

bool ReadLineSpeed(int fd, unsigned& rate)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    rate = t.c_ospeed;
    return true;
}

}  // namespace platform
