#pragma once

// The output speed in a tty's termios now, read through termios2 so that rates
// outside the Bnnn set show as they are; 0 when it cannot be read. On a pty
// master it gives the slave's line, the one the program sets.
unsigned ptyLineSpeed(int fd);
