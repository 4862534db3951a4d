#include "PtyLineSpeed.h"

// termios2 lives in the kernel's headers, which clash with <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned ptyLineSpeed(int fd) {
    struct termios2 t {};
    return ::ioctl(fd, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
}
