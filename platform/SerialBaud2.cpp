// Arbitrary serial rates through termios2 (BOTHER). Kept apart from <termios.h>, whose struct termios the
// kernel header would redefine.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>
#include <cstdint>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

// Sets input and output rates of an open port to nBaud; 0 or the errno.
int SerialSetAnyBaud(int fd, uint32_t nBaud) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_cflag &= ~CBAUD;
  t.c_cflag |= BOTHER;
  t.c_cflag &= ~(CBAUD << IBSHIFT);
  t.c_cflag |= BOTHER << IBSHIFT;
  t.c_ispeed = nBaud;
  t.c_ospeed = nBaud;
  if (ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}
