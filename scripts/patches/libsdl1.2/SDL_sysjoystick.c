/*
 * Thumpa's SDL 1.2 joystick driver for the GP2X (F100 and F200), the GP2X Wiz and the Caanoo.
 *
 * The console build puts this file in place of SDL's src/joystick/linux/SDL_sysjoystick.c.
 * It offers at most one joystick, index 0, with 19 buttons numbered as the GP2X family's SDL
 * ports number them, which is what our programs read:
 *
 *    0 UP     1 UP-LEFT    2 LEFT   3 DOWN-LEFT   4 DOWN   5 DOWN-RIGHT   6 RIGHT   7 UP-RIGHT
 *    8 START  9 SELECT    10 R     11 L          12 A     13 B           14 Y      15 X
 *   16 VOLUME UP   17 VOLUME DOWN   18 stick click
 *
 * A diagonal and its two directions always go together: while 1 is down, 0 and 2 are down too,
 * and 0 with 2 held down 1 as well. The GP2X and the Wiz report a diagonal alone as a bit of its
 * own with the two directions clear, and the Caanoo's stick has no diagonals at all; held this
 * way a program that only watches 0/2/4/6 sees both directions of a diagonal, and one that
 * watches the diagonals sees them on every console.
 *
 * GP2X F100/F200: no button device. Programs read the pins of the MMSP2's GPIO ports from its
 * I/O registers (physical 0xC0000000 on) through /dev/mem, and so do we: the page at 0xC0001000,
 * mapped read-only, and in it three 16-bit pin-level registers, read afresh on every poll. A pin
 * reads 0 while its button is held:
 *
 *    register:  port C, 0xC0001184                    port D, 0xC0001186   port M, 0xC0001198
 *    bit:       8      9       10  11  12  13  14  15  6     7     11      0 1  2 3  4 5  6 7
 *    button:    START  SELECT  L   R   A   B   X   Y   VOL-  VOL+  push    U UL L DL D DR R UR
 *    ours:      8      9       11  10  12  13  15  14  17    16    18      0 1  2 3  4 5  6 7
 *
 * (the stick's eight switches are port M's low byte; its high byte, port C's low byte and port
 * D's other pins are no buttons). Sources: rlyeh's "GP2X minimal library" (v0.A/0.B, 2005),
 * whose gp2x_joystick_read() inverts (C & 0xFF00) | (M & 0x00FF) | D << 16, in which its
 * joystick values put VOL_DOWN at 1 << 22, VOL_UP at 1 << 23 and PUSH at 1 << 27 (the values
 * as kept in notaz/pcsx_rearmed, maemo/minimal.h); and the forum thread "GP2X Button Presses"
 * (www.pyra-handheld.com/boards/threads/button-presses.29112/), whose IsButtonPushed() reads
 * register 0x1184 + 2 * (n / 16) for button n and numbers START 8 to Y 15, VOL_DN 6 + 16,
 * VOL_UP next, JOY_PRESS 11 + 16 and the stick's UP to UR from 0 + 160. The library turns a
 * lone diagonal (M reading 0xFD, 0xF7, 0xDF or 0x7F) into its two directions, which the
 * diagonal rule above does for every reading. Only the F100/F200 run Linux 2.4 (the Wiz and
 * the Caanoo 2.6), so the kernel's release alone picks this way: on another console the same
 * addresses are other registers.
 *
 * GP2X Wiz: /dev/GPIO. Every read of 4 bytes returns the state of all buttons at once, a
 * native-endian word with a bit set for each button held, without waiting for a change
 * (programs poll it once a frame). Its bits:
 *
 *    bit:     0  1  2  3  4  5  6  7   8      9       10  11  12  13  14  15  16    17    18
 *    button:  U  UL L  DL D  DR R  UR  MENU   SELECT  L   R   A   B   X   Y   VOL+  VOL-  (push)
 *    ours:    0  1  2  3  4  5  6  7   8      9       11  10  12  13  15  14  16    17    18
 *
 * The labels L/R and X/Y sit on the Wiz's bits the other way round from our numbers, so the
 * table swaps them: each of our numbers names the button printed on the console. MENU is the
 * Wiz's START. The Wiz has no stick to click: bit 18 is mapped for a unit that sets it.
 *
 * Caanoo: the "pollux-analog" event device (/dev/input/eventN). Its stick reports ABS_X and
 * ABS_Y from 0 to 255, resting at exactly 128 (the kernel already flattens the centre); its
 * buttons are keys:
 *
 *    key:     A      X      B      Y      L      R      HOME   HOLD   I      II     stick push
 *    code:    0x120  0x121  0x122  0x123  0x124  0x125  0x126  0x127  0x128  0x129  0x12a
 *    ours:    12     15     13     14     11     10     8      -      17     16     18
 *
 * HOME is the Caanoo's way back to the menu, which is what START does in our programs. The
 * Caanoo has no volume buttons, so its two small extra buttons stand in for them: HELP I gives
 * VOLUME DOWN and HELP II VOLUME UP, and with them every console plays all eight drums. No
 * button is left for SELECT. HOLD is the power switch's lock position, not a button to play: it
 * has no number (while it is on, the kernel reports nothing else). The stick past half of its
 * travel from the centre holds down a direction (0, 2, 4, 6); past it on both axes, a diagonal
 * too.
 *
 * No console's buttons found: no joystick, and the program runs on without one.
 */
/* The F100/F200's registers sit above 2 GiB, past a 32-bit file offset: a C library with one
 * would otherwise map the wrong place. */
#define _FILE_OFFSET_BITS 64
#include "SDL_config.h"

#ifdef SDL_JOYSTICK_LINUX

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "../SDL_joystick_c.h"
#include "../SDL_sysjoystick.h"
#include "SDL_events.h"
#include "SDL_joystick.h"

enum {
    BUTTON_UP = 0,
    BUTTON_UP_LEFT = 1,
    BUTTON_LEFT = 2,
    BUTTON_DOWN_LEFT = 3,
    BUTTON_DOWN = 4,
    BUTTON_DOWN_RIGHT = 5,
    BUTTON_RIGHT = 6,
    BUTTON_UP_RIGHT = 7,
    BUTTON_START = 8,
    BUTTON_SELECT = 9,
    BUTTON_R = 10,
    BUTTON_L = 11,
    BUTTON_A = 12,
    BUTTON_B = 13,
    BUTTON_Y = 14,
    BUTTON_X = 15,
    BUTTON_VOLUME_UP = 16,
    BUTTON_VOLUME_DOWN = 17,
    BUTTON_STICK = 18,
    BUTTON_COUNT = 19
};

#define BIT(n) ((Uint32)1 << (n))

/* One row: a bit of the GP2X's or the Wiz's state word, or a key code of the Caanoo, and our
 * button. */
struct source_row {
    unsigned source;
    int button;
};

static const struct source_row wiz_rows[] = {
    {0, BUTTON_UP},         {1, BUTTON_UP_LEFT},      {2, BUTTON_LEFT},   {3, BUTTON_DOWN_LEFT},
    {4, BUTTON_DOWN},       {5, BUTTON_DOWN_RIGHT},   {6, BUTTON_RIGHT},  {7, BUTTON_UP_RIGHT},
    {8, BUTTON_START},      {9, BUTTON_SELECT},       {10, BUTTON_L},     {11, BUTTON_R},
    {12, BUTTON_A},         {13, BUTTON_B},           {14, BUTTON_X},     {15, BUTTON_Y},
    {16, BUTTON_VOLUME_UP}, {17, BUTTON_VOLUME_DOWN}, {18, BUTTON_STICK},
};

/* The GP2X's word has a bit set for each pin held low: port M's bits 0-7 as they are, port C's
 * 8-15 as they are, port D's n as 16 + n. */
#define F100_PORT_D(n) (16 + (n))
static const struct source_row f100_rows[] = {
    {0, BUTTON_UP},
    {1, BUTTON_UP_LEFT},
    {2, BUTTON_LEFT},
    {3, BUTTON_DOWN_LEFT},
    {4, BUTTON_DOWN},
    {5, BUTTON_DOWN_RIGHT},
    {6, BUTTON_RIGHT},
    {7, BUTTON_UP_RIGHT},
    {8, BUTTON_START},
    {9, BUTTON_SELECT},
    {10, BUTTON_L},
    {11, BUTTON_R},
    {12, BUTTON_A},
    {13, BUTTON_B},
    {14, BUTTON_X},
    {15, BUTTON_Y},
    {F100_PORT_D(6), BUTTON_VOLUME_DOWN},
    {F100_PORT_D(7), BUTTON_VOLUME_UP},
    {F100_PORT_D(11), BUTTON_STICK},
};

/* Key codes from 0x120 (BTN_TRIGGER) up; the Caanoo's keys all fall in the 32 from there. */
#define CAANOO_FIRST_KEY 0x120
static const struct source_row caanoo_rows[] = {
    {0x120, BUTTON_A},     {0x121, BUTTON_X},           {0x122, BUTTON_B},
    {0x123, BUTTON_Y},     {0x124, BUTTON_L},           {0x125, BUTTON_R},
    {0x126, BUTTON_START}, {0x128, BUTTON_VOLUME_DOWN}, {0x129, BUTTON_VOLUME_UP},
    {0x12a, BUTTON_STICK},
};

static const struct {
    int diagonal, first, second;
} diagonals[] = {
    {BUTTON_UP_LEFT, BUTTON_UP, BUTTON_LEFT},
    {BUTTON_DOWN_LEFT, BUTTON_DOWN, BUTTON_LEFT},
    {BUTTON_DOWN_RIGHT, BUTTON_DOWN, BUTTON_RIGHT},
    {BUTTON_UP_RIGHT, BUTTON_UP, BUTTON_RIGHT},
};

#define COUNT(table) (sizeof(table) / sizeof((table)[0]))

/* The Linux event interface, written out here: the console's C library brings no kernel
 * headers, and its 64-bit time_t would make <linux/input.h>'s record the wrong size. */
#define EVENT_KEY 0x01
#define EVENT_ABSOLUTE 0x03
#define AXIS_X 0x00
#define AXIS_Y 0x01
#define KEY_BYTES 64  /* KEY_MAX 0x1ff, one bit each */
struct input_record { /* what the kernel writes: its own timeval, then the event */
    long seconds, microseconds;
    unsigned short type, code;
    int value;
};
struct axis_info { /* as Linux 2.6.24 has it; later kernels copy no more than asked */
    int value, minimum, maximum, fuzz, flat;
};
#define ASK_NAME(length) _IOC(_IOC_READ, 'E', 0x06, length)
#define ASK_KEYS(length) _IOC(_IOC_READ, 'E', 0x18, length)
#define ASK_AXIS(axis) _IOR('E', 0x40 + (axis), struct axis_info)

#define WIZ_DEVICE "/dev/GPIO"
#define F100_DEVICE "/dev/mem"
#define F100_WINDOW 0xC0001000u /* a page of the MMSP2's I/O registers */
#define F100_WINDOW_SIZE 0x1000
#define F100_PORT_C_LEVELS 0x184 /* offsets in the window */
#define F100_PORT_D_LEVELS 0x186
#define F100_PORT_M_LEVELS 0x198
#define CAANOO_NAME "pollux-analog"
#define EVENT_DEVICES 32

enum console { NO_CONSOLE, F100, WIZ, CAANOO };

static struct {
    enum console console;
    char path[32];
    int fd;
    Uint32 reported; /* our buttons, as SDL was last told */
    Uint32 wiz_word; /* the Wiz's last state word */
    Uint32 keys;     /* the Caanoo's keys held, bit n for CAANOO_FIRST_KEY + n */
    int x, y, minimum, maximum;
    const volatile Uint16 *registers; /* the GP2X's window, while mapped */
} device = {NO_CONSOLE, "", -1, 0, 0, 0, 128, 128, 0, 255, NULL};

/* An event device is the Caanoo's stick when the kernel gives it that name. A regular file in
 * its place is a test's stand-in: no console has one under /dev/input. */
static int is_caanoo_stick(int fd) {
    char name[64] = "";
    struct stat status;
    if (ioctl(fd, ASK_NAME(sizeof name - 1), name) >= 0)
        return strcmp(name, CAANOO_NAME) == 0;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

static int find_caanoo_stick(void) {
    int i;
    for (i = 0; i < EVENT_DEVICES; ++i) {
        char path[sizeof device.path];
        int fd, found;
        snprintf(path, sizeof path, "/dev/input/event%d", i);
        fd = open(path, O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            continue;
        found = is_caanoo_stick(fd);
        close(fd);
        if (found) {
            strcpy(device.path, path);
            return 1;
        }
    }
    return 0;
}

static int find_wiz_buttons(void) {
    if (access(WIZ_DEVICE, R_OK) != 0)
        return 0;
    strcpy(device.path, WIZ_DEVICE);
    return 1;
}

static int runs_linux_2_4(void) {
    struct utsname system;
    return uname(&system) == 0 && strncmp(system.release, "2.4.", 4) == 0;
}

/* Gives /dev/mem open with the registers' window mapped, or -1 with nothing left open. O_SYNC
 * asks for an uncached mapping even where the kernel would take the address for memory: the
 * pins change under us. */
static int map_f100_registers(void) {
    void *window;
    int fd = open(F100_DEVICE, O_RDONLY | O_SYNC);
    if (fd < 0)
        return -1;
    window = mmap(NULL, F100_WINDOW_SIZE, PROT_READ, MAP_SHARED, fd, (off_t)F100_WINDOW);
    if (window == MAP_FAILED) {
        close(fd);
        return -1;
    }
    device.registers = window;
    return fd;
}

static void unmap_f100_registers(void) {
    if (device.registers)
        munmap((void *)device.registers, F100_WINDOW_SIZE);
    device.registers = NULL;
}

/* Mapping once here means a GP2X whose /dev/mem refuses us counts as having no buttons. */
static int find_f100_registers(void) {
    int fd;
    if (!runs_linux_2_4())
        return 0;
    fd = map_f100_registers();
    if (fd < 0)
        return 0;
    unmap_f100_registers();
    close(fd);
    strcpy(device.path, F100_DEVICE);
    return 1;
}

int SDL_SYS_JoystickInit(void) {
    /* Past the GP2X (Linux 2.4 alone), the Caanoo goes first: it is a Wiz inside, and its
     * firmware may keep a /dev/GPIO. */
    if (find_f100_registers())
        device.console = F100;
    else if (find_caanoo_stick())
        device.console = CAANOO;
    else if (find_wiz_buttons())
        device.console = WIZ;
    else
        device.console = NO_CONSOLE;
    return device.console == NO_CONSOLE ? 0 : 1;
}

const char *SDL_SYS_JoystickName(int index) {
    if (index != 0)
        return NULL;
    switch (device.console) {
    case F100:
        return "GP2X F100/F200 buttons";
    case CAANOO:
        return "Caanoo controls";
    default:
        return "GP2X Wiz buttons";
    }
}

/* Starts the Caanoo's state from the device's own, so a key held at start counts. */
static void read_caanoo_start(void) {
    unsigned char keys[KEY_BYTES];
    struct axis_info axis;
    int i;
    memset(keys, 0, sizeof keys);
    if (ioctl(device.fd, ASK_KEYS(sizeof keys), keys) >= 0)
        for (i = 0; i < 32; ++i) {
            unsigned code = CAANOO_FIRST_KEY + i;
            if (keys[code / 8] & (1u << (code % 8)))
                device.keys |= BIT(i);
        }
    if (ioctl(device.fd, ASK_AXIS(AXIS_X), &axis) >= 0 && axis.maximum > axis.minimum) {
        device.x = axis.value;
        device.minimum = axis.minimum;
        device.maximum = axis.maximum;
    }
    if (ioctl(device.fd, ASK_AXIS(AXIS_Y), &axis) >= 0)
        device.y = axis.value;
}

int SDL_SYS_JoystickOpen(SDL_Joystick *joystick) {
    if (joystick->index != 0 || device.console == NO_CONSOLE) {
        SDL_SetError("No such joystick");
        return -1;
    }
    if (device.console == F100)
        device.fd = map_f100_registers();
    else
        device.fd = open(device.path, O_RDONLY | O_NONBLOCK);
    if (device.fd < 0) {
        SDL_SetError("Unable to open %s", device.path);
        return -1;
    }
    device.reported = 0;
    device.wiz_word = 0;
    device.keys = 0;
    device.x = device.y = 128;
    device.minimum = 0;
    device.maximum = 255;
    if (device.console == CAANOO)
        read_caanoo_start();
    joystick->hwdata = NULL;
    joystick->naxes = 0;
    joystick->nhats = 0;
    joystick->nballs = 0;
    joystick->nbuttons = BUTTON_COUNT;
    return 0;
}

static Uint32 buttons_of(const struct source_row *rows, size_t count, unsigned first, Uint32 held) {
    Uint32 buttons = 0;
    size_t i;
    for (i = 0; i < count; ++i)
        if (held & BIT(rows[i].source - first))
            buttons |= BIT(rows[i].button);
    return buttons;
}

static Uint32 with_diagonals(Uint32 buttons) {
    size_t i;
    for (i = 0; i < COUNT(diagonals); ++i)
        if (buttons & BIT(diagonals[i].diagonal))
            buttons |= BIT(diagonals[i].first) | BIT(diagonals[i].second);
    for (i = 0; i < COUNT(diagonals); ++i)
        if ((buttons & BIT(diagonals[i].first)) && (buttons & BIT(diagonals[i].second)))
            buttons |= BIT(diagonals[i].diagonal);
    return buttons;
}

/* The device ignores the file position and answers every read with the current word; going
 * back to the start first lets a regular file that a test rewrites stand in for it. A read
 * that brings no whole word leaves the last one standing. */
static Uint32 read_wiz_buttons(void) {
    Uint32 word;
    lseek(device.fd, 0, SEEK_SET);
    if (read(device.fd, &word, sizeof word) == (ssize_t)sizeof word)
        device.wiz_word = word;
    return buttons_of(wiz_rows, COUNT(wiz_rows), 0, device.wiz_word);
}

static Uint32 read_f100_buttons(void) {
    const volatile Uint16 *levels = device.registers;
    Uint32 held = ((Uint32)~levels[F100_PORT_M_LEVELS / 2] & 0x00ffu) |
                  ((Uint32)~levels[F100_PORT_C_LEVELS / 2] & 0xff00u) |
                  ((Uint32)~levels[F100_PORT_D_LEVELS / 2] & 0xffffu) << 16;
    return buttons_of(f100_rows, COUNT(f100_rows), 0, held);
}

static void take_caanoo_record(const struct input_record *record) {
    if (record->type == EVENT_KEY && record->code >= CAANOO_FIRST_KEY &&
        record->code < CAANOO_FIRST_KEY + 32) {
        Uint32 bit = BIT(record->code - CAANOO_FIRST_KEY);
        device.keys = record->value ? (device.keys | bit) : (device.keys & ~bit);
    } else if (record->type == EVENT_ABSOLUTE && record->code == AXIS_X) {
        device.x = record->value;
    } else if (record->type == EVENT_ABSOLUTE && record->code == AXIS_Y) {
        device.y = record->value;
    }
}

/* Reads every record waiting (the device never blocks: it was opened O_NONBLOCK), then gives
 * the buttons held. A regular file standing in is read on from where the last call stopped. */
static Uint32 read_caanoo_buttons(void) {
    struct input_record records[16];
    int centre = (device.minimum + device.maximum) / 2;
    int reach = (device.maximum - device.minimum) / 4;
    Uint32 buttons;
    ssize_t got;
    while ((got = read(device.fd, records, sizeof records)) >= (ssize_t)sizeof records[0]) {
        size_t i;
        for (i = 0; i < (size_t)got / sizeof records[0]; ++i)
            take_caanoo_record(&records[i]);
    }
    buttons = buttons_of(caanoo_rows, COUNT(caanoo_rows), CAANOO_FIRST_KEY, device.keys);
    if (device.x < centre - reach)
        buttons |= BIT(BUTTON_LEFT);
    if (device.x > centre + reach)
        buttons |= BIT(BUTTON_RIGHT);
    if (device.y < centre - reach)
        buttons |= BIT(BUTTON_UP);
    if (device.y > centre + reach)
        buttons |= BIT(BUTTON_DOWN);
    return buttons;
}

void SDL_SYS_JoystickUpdate(SDL_Joystick *joystick) {
    Uint32 buttons, changed;
    int i;
    if (device.fd < 0)
        return;
    switch (device.console) {
    case F100:
        buttons = read_f100_buttons();
        break;
    case CAANOO:
        buttons = read_caanoo_buttons();
        break;
    default:
        buttons = read_wiz_buttons();
        break;
    }
    buttons = with_diagonals(buttons);
    changed = buttons ^ device.reported;
    for (i = 0; i < BUTTON_COUNT; ++i)
        if (changed & BIT(i))
            SDL_PrivateJoystickButton(joystick, (Uint8)i,
                                      (buttons & BIT(i)) ? SDL_PRESSED : SDL_RELEASED);
    device.reported = buttons;
}

void SDL_SYS_JoystickClose(SDL_Joystick *joystick) {
    (void)joystick;
    unmap_f100_registers();
    if (device.fd >= 0)
        close(device.fd);
    device.fd = -1;
}

void SDL_SYS_JoystickQuit(void) {
    unmap_f100_registers();
    if (device.fd >= 0)
        close(device.fd);
    device.fd = -1;
    device.console = NO_CONSOLE;
}

#endif /* SDL_JOYSTICK_LINUX */
