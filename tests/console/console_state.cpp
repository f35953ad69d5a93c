// The console tests' rig, inside the VM:
//   console_state TTY        prints TTY's console state on one line: text or
//                            graphics mode, keyboard mode, VT switching mode
//                            and signals, the terminal's flags, and the bytes
//                            waiting to be read (keys a shell would get)
//   console_state hold CARD  opens CARD, which makes this the card's master as
//                            a desktop's server is, prints "held" and waits to
//                            be killed
// Exit status 1 (and a message) when a query fails.
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <xf86drm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

static int console_state_hold(const char *card) {
    int fd = open(card, O_RDWR | O_CLOEXEC);
    if (fd < 0 || !drmIsMaster(fd)) {
        fprintf(stderr, "console_state: %s: not its master\n", card);
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    for (;;)
        pause();
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "hold") == 0) return console_state_hold(argv[2]);
    if (argc != 2) {
        fprintf(stderr, "usage: console_state TTY | console_state hold CARD\n");
        return 2;
    }
    int tty = open(argv[1], O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int kd = 0, pending = 0;
    long kb = 0;
    vt_mode vt{};
    termios t{};
    if (tty < 0 || ioctl(tty, KDGETMODE, &kd) != 0 || ioctl(tty, KDGKBMODE, &kb) != 0 ||
        ioctl(tty, VT_GETMODE, &vt) != 0 || tcgetattr(tty, &t) != 0 ||
        ioctl(tty, FIONREAD, &pending) != 0) {
        fprintf(stderr, "console_state: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    printf("kd=%s kb=%ld vt=%d/%d/%d termios=%x/%x/%x/%x pending=%d\n",
           kd == KD_TEXT ? "text" : "graphics", kb, vt.mode, vt.relsig, vt.acqsig, t.c_iflag,
           t.c_oflag, t.c_cflag, t.c_lflag, pending);
    return 0;
}
