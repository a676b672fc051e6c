/*
 * Checks our SDL joystick driver (scripts/patches/libsdl1.2/SDL_sysjoystick.c) through SDL itself:
 * each step writes what the console's device would show, polls SDL, and compares the button
 * events SDL delivers, and every button's state afterwards, with what the step expects.
 *
 *   console_buttons_test wiz STATE_FILE    with STATE_FILE standing in at /dev/GPIO
 *   console_buttons_test caanoo EVENTS_FILE  with EVENTS_FILE standing in at /dev/input/event0
 *   console_buttons_test f100 REGISTERS_FILE with REGISTERS_FILE standing in at /dev/mem, under
 *                                          a Linux 2.4 release (the GP2X F100/F200's)
 *   console_buttons_test none              with neither: SDL must find no joystick
 *
 * Run the first three under tests/handheld/console-buttons.sh (run / run_caanoo / run_f100),
 * which puts the stand-in in place in a private mount namespace. Needs SDL_VIDEODRIVER=dummy
 * (SDL 1.2 queues events only once video is up). Prints a line a step and "N passed, N failed".
 */
/* The F100/F200's registers sit above 2 GiB in the stand-in, past a 32-bit file offset. */
#define _FILE_OFFSET_BITS 64
#include <SDL.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define BUTTONS 19

/* The Wiz's bits, as the console's device sets them. */
enum {
    WIZ_UP = 1 << 0,
    WIZ_UP_LEFT = 1 << 1,
    WIZ_LEFT = 1 << 2,
    WIZ_DOWN_LEFT = 1 << 3,
    WIZ_DOWN = 1 << 4,
    WIZ_DOWN_RIGHT = 1 << 5,
    WIZ_RIGHT = 1 << 6,
    WIZ_UP_RIGHT = 1 << 7,
    WIZ_MENU = 1 << 8,
    WIZ_SELECT = 1 << 9,
    WIZ_L = 1 << 10,
    WIZ_R = 1 << 11,
    WIZ_A = 1 << 12,
    WIZ_B = 1 << 13,
    WIZ_X = 1 << 14,
    WIZ_Y = 1 << 15,
    WIZ_VOLUME_UP = 1 << 16,
    WIZ_VOLUME_DOWN = 1 << 17,
    WIZ_PUSH = 1 << 18,
};

/* Events are written "+n" for button n going down and "-n" for it coming up, in the order SDL
 * delivers them, separated by spaces; "" is no event at all. */
struct wiz_step {
    const char *what;
    Uint32 word;
    int bytes; /* how much of the word the file holds: 4, or fewer for a torn write */
    const char *events;
};

static const struct wiz_step wiz_table[] = {
    {"nothing held", 0, 4, ""},
    {"A", WIZ_A, 4, "+12"},
    {"A still held", WIZ_A, 4, ""},
    {"the Wiz's L with A: our 11", WIZ_A | WIZ_L, 4, "+11"},
    {"both let go", 0, 4, "-11 -12"},
    {"the Wiz's R: our 10", WIZ_R, 4, "+10"},
    {"R to X: our 15", WIZ_X, 4, "-10 +15"},
    {"X to Y: our 14", WIZ_Y, 4, "+14 -15"},
    {"Y to B", WIZ_B, 4, "+13 -14"},
    {"B, MENU, SELECT and both volumes at once",
     WIZ_B | WIZ_MENU | WIZ_SELECT | WIZ_VOLUME_UP | WIZ_VOLUME_DOWN, 4, "+8 +9 +16 +17"},
    {"only SELECT left", WIZ_SELECT, 4, "-8 -13 -16 -17"},
    {"stick push", WIZ_PUSH, 4, "-9 +18"},
    {"up", WIZ_UP, 4, "+0 -18"},
    {"the pad's own up-left bit", WIZ_UP_LEFT, 4, "+1 +2"},
    {"up and left bits together", WIZ_UP | WIZ_LEFT, 4, ""},
    {"left", WIZ_LEFT, 4, "-0 -1"},
    {"down-left bit", WIZ_DOWN_LEFT, 4, "+3 +4"},
    {"down-right bit", WIZ_DOWN_RIGHT, 4, "-2 -3 +5 +6"},
    {"up-right bit", WIZ_UP_RIGHT, 4, "+0 -4 -5 +7"},
    {"right and down bits together", WIZ_RIGHT | WIZ_DOWN, 4, "-0 +4 +5 -7"},
    {"a torn write leaves the last word", WIZ_A, 2, ""},
    {"the whole word again", WIZ_A, 4, "-4 -5 -6 +12"},
    {"all up", 0, 4, "-12"},
    {"all up still", 0, 4, ""},
};

/* The kernel's event record (its own timeval, then the event), as the driver reads it. */
struct input_record {
    long seconds, microseconds;
    unsigned short type, code;
    int value;
};
enum { KEY = 1, AXIS = 3, AXIS_X = 0, AXIS_Y = 1 };

struct caanoo_step {
    const char *what;
    struct {
        unsigned short type, code;
        int value;
    } records[3];
    int count;
    const char *events;
};

static const struct caanoo_step caanoo_table[] = {
    {"no records", {{0, 0, 0}}, 0, ""},
    {"A key", {{KEY, 0x120, 1}}, 1, "+12"},
    {"X key, with A held", {{KEY, 0x121, 1}}, 1, "+15"},
    {"A and X released, B pressed",
     {{KEY, 0x120, 0}, {KEY, 0x121, 0}, {KEY, 0x122, 1}},
     3,
     "-12 +13 -15"},
    {"Y, then B released", {{KEY, 0x123, 1}, {KEY, 0x122, 0}}, 2, "-13 +14"},
    {"L and R", {{KEY, 0x124, 1}, {KEY, 0x125, 1}, {KEY, 0x123, 0}}, 3, "+10 +11 -14"},
    {"HOME: START", {{KEY, 0x126, 1}, {KEY, 0x124, 0}, {KEY, 0x125, 0}}, 3, "+8 -10 -11"},
    {"HELP I: VOLUME DOWN", {{KEY, 0x128, 1}, {KEY, 0x126, 0}}, 2, "-8 +17"},
    {"HELP II as well: VOLUME UP", {{KEY, 0x129, 1}}, 1, "+16"},
    {"HELP I let go, II held", {{KEY, 0x128, 0}}, 1, "-17"},
    {"HELP II let go", {{KEY, 0x129, 0}}, 1, "-16"},
    {"HELP II alone", {{KEY, 0x129, 1}}, 1, "+16"},
    {"HELP I as well", {{KEY, 0x128, 1}}, 1, "+17"},
    {"HELP II let go, I held", {{KEY, 0x129, 0}}, 1, "-16"},
    {"HELP I let go", {{KEY, 0x128, 0}}, 1, "-17"},
    {"HOLD switch: no button", {{KEY, 0x127, 1}}, 1, ""},
    {"stick push", {{KEY, 0x127, 0}, {KEY, 0x12a, 1}}, 2, "+18"},
    {"stick a little left", {{KEY, 0x12a, 0}, {AXIS, AXIS_X, 100}}, 2, "-18"},
    {"stick fully left", {{AXIS, AXIS_X, 0}}, 1, "+2"},
    {"and fully up: up-left", {{AXIS, AXIS_Y, 0}}, 1, "+0 +1"},
    {"right and down: down-right",
     {{AXIS, AXIS_X, 255}, {AXIS, AXIS_Y, 255}},
     2,
     "-0 -1 -2 +4 +5 +6"},
    {"back to the centre", {{AXIS, AXIS_X, 128}, {AXIS, AXIS_Y, 128}}, 2, "-4 -5 -6"},
    {"nothing new", {{0, 0, 0}}, 0, ""},
};

/* The GP2X F100/F200's GPIO pin-level registers, at their physical addresses: offsets in the
 * stand-in for /dev/mem. Each pin reads 0 while its button is held. */
#define F100_PORT_C 0xC0001184u
#define F100_PORT_D 0xC0001186u
#define F100_PORT_M 0xC0001198u
enum {
    C_START = 1 << 8,
    C_SELECT = 1 << 9,
    C_L = 1 << 10,
    C_R = 1 << 11,
    C_A = 1 << 12,
    C_B = 1 << 13,
    C_X = 1 << 14,
    C_Y = 1 << 15,
    D_VOLUME_DOWN = 1 << 6,
    D_VOLUME_UP = 1 << 7,
    D_PUSH = 1 << 11,
    M_UP = 1 << 0,
    M_UP_LEFT = 1 << 1,
    M_LEFT = 1 << 2,
    M_DOWN_LEFT = 1 << 3,
    M_DOWN = 1 << 4,
    M_DOWN_RIGHT = 1 << 5,
    M_RIGHT = 1 << 6,
    M_UP_RIGHT = 1 << 7,
};

/* The pins held low in each port; every other pin of the three reads 1. */
struct f100_step {
    const char *what;
    Uint16 c, d, m;
    const char *events;
};

static const struct f100_step f100_table[] = {
    {"all pins high: nothing held", 0, 0, 0, ""},
    {"START", C_START, 0, 0, "+8"},
    {"START to SELECT", C_SELECT, 0, 0, "-8 +9"},
    {"the GP2X's L: our 11", C_L, 0, 0, "-9 +11"},
    {"the GP2X's R: our 10", C_R, 0, 0, "+10 -11"},
    {"A", C_A, 0, 0, "-10 +12"},
    {"B", C_B, 0, 0, "-12 +13"},
    {"the GP2X's X: our 15", C_X, 0, 0, "-13 +15"},
    {"the GP2X's Y: our 14", C_Y, 0, 0, "+14 -15"},
    {"volume down (port D)", 0, D_VOLUME_DOWN, 0, "-14 +17"},
    {"volume up", 0, D_VOLUME_UP, 0, "+16 -17"},
    {"stick push", 0, D_PUSH, 0, "-16 +18"},
    {"low pins that are no buttons", 0x00ff, (Uint16) ~(D_VOLUME_DOWN | D_VOLUME_UP | D_PUSH),
     0xff00, "-18"},
    {"up (port M)", 0, 0, M_UP, "+0"},
    {"the stick's lone up-left bit", 0, 0, M_UP_LEFT, "+1 +2"},
    {"up and left bits together", 0, 0, M_UP | M_LEFT, ""},
    {"left", 0, 0, M_LEFT, "-0 -1"},
    {"the lone down-left bit", 0, 0, M_DOWN_LEFT, "+3 +4"},
    {"down", 0, 0, M_DOWN, "-2 -3"},
    {"the lone down-right bit", 0, 0, M_DOWN_RIGHT, "+5 +6"},
    {"right", 0, 0, M_RIGHT, "-4 -5"},
    {"the lone up-right bit", 0, 0, M_UP_RIGHT, "+0 +7"},
    {"right and down bits together", 0, 0, M_RIGHT | M_DOWN, "-0 +4 +5 -7"},
    {"down-right with A and volume up", C_A, D_VOLUME_UP, M_RIGHT | M_DOWN, "+12 +16"},
    {"down with A and L and volume up", C_A | C_L, D_VOLUME_UP, M_DOWN, "-5 -6 +11"},
    {"all let go", 0, 0, 0, "-4 -11 -12 -16"},
    {"all up still", 0, 0, 0, ""},
};

static int passed, failed;

/* Polls SDL and writes the button events it delivers as "+n"/"-n" words. */
static void collect_events(char *out, size_t size) {
    SDL_Event event;
    size_t used = 0;
    out[0] = '\0';
    while (SDL_PollEvent(&event)) {
        if (event.type != SDL_JOYBUTTONDOWN && event.type != SDL_JOYBUTTONUP)
            continue;
        used += (size_t)snprintf(out + used, size - used, "%s%c%d", used ? " " : "",
                                 event.type == SDL_JOYBUTTONDOWN ? '+' : '-', event.jbutton.button);
        if (used >= size)
            used = size - 1;
    }
}

/* Applies the expected events to the model of which buttons are down. */
static void apply_events(const char *events, int *down) {
    const char *p = events;
    while (*p) {
        char sign;
        int button, length;
        if (sscanf(p, " %c%d%n", &sign, &button, &length) != 2)
            break;
        if (button >= 0 && button < BUTTONS)
            down[button] = sign == '+';
        p += length;
    }
}

static void check_step(SDL_Joystick *joystick, const char *what, const char *expected, int *down) {
    char got[256], states[BUTTONS * 4 + 1] = "", wanted[BUTTONS * 4 + 1] = "";
    int i, same_state = 1;
    collect_events(got, sizeof got);
    apply_events(expected, down);
    for (i = 0; i < BUTTONS; ++i) {
        int state = SDL_JoystickGetButton(joystick, i);
        if (state != down[i])
            same_state = 0;
        if (state)
            sprintf(states + strlen(states), " %d", i);
        if (down[i])
            sprintf(wanted + strlen(wanted), " %d", i);
    }
    if (strcmp(got, expected) == 0 && same_state) {
        ++passed;
        printf("ok   %-45s events [%s]\n", what, got);
    } else {
        ++failed;
        printf("FAIL %-45s events [%s], expected [%s]; down [%s], expected [%s]\n", what, got,
               expected, states, wanted);
    }
}

static SDL_Joystick *open_joystick(int buttons) {
    SDL_Joystick *joystick;
    if (SDL_NumJoysticks() != 1) {
        printf("FAIL SDL finds %d joysticks, expected 1\n", SDL_NumJoysticks());
        return NULL;
    }
    joystick = SDL_JoystickOpen(0);
    if (!joystick) {
        printf("FAIL joystick 0 does not open: %s\n", SDL_GetError());
        return NULL;
    }
    if (SDL_JoystickNumButtons(joystick) != buttons) {
        printf("FAIL joystick 0 has %d buttons, expected %d\n", SDL_JoystickNumButtons(joystick),
               buttons);
        return NULL;
    }
    printf("joystick 0: %s, %d buttons\n", SDL_JoystickName(0), buttons);
    return joystick;
}

static int write_word(const char *path, Uint32 word, int bytes) {
    FILE *file = fopen(path, "wb");
    int ok = file && fwrite(&word, 1, (size_t)bytes, file) == (size_t)bytes;
    if (file && fclose(file) != 0)
        ok = 0;
    return ok;
}

static void run_wiz(const char *state) {
    int down[BUTTONS] = {0};
    size_t i;
    SDL_Joystick *joystick;
    if (!write_word(state, 0, 4)) {
        printf("FAIL cannot write %s\n", state);
        ++failed;
        return;
    }
    joystick = open_joystick(BUTTONS);
    if (!joystick) {
        ++failed;
        return;
    }
    if (strcmp(SDL_JoystickName(0), "GP2X Wiz buttons") != 0)
        printf("note: the joystick is not the Wiz's: %s\n", SDL_JoystickName(0));
    for (i = 0; i < sizeof wiz_table / sizeof wiz_table[0]; ++i) {
        if (!write_word(state, wiz_table[i].word, wiz_table[i].bytes)) {
            printf("FAIL cannot write %s\n", state);
            ++failed;
            return;
        }
        check_step(joystick, wiz_table[i].what, wiz_table[i].events, down);
    }
    SDL_JoystickClose(joystick);
}

static int write_register(int fd, unsigned address, Uint16 held) {
    Uint16 levels = (Uint16)~held;
    return pwrite(fd, &levels, sizeof levels, (off_t)address) == (ssize_t)sizeof levels;
}

static int write_registers(int fd, const struct f100_step *step) {
    return write_register(fd, F100_PORT_C, step->c) && write_register(fd, F100_PORT_D, step->d) &&
           write_register(fd, F100_PORT_M, step->m);
}

/* The driver maps the file shared, so what is written here is what its next poll reads. The
 * first step's all-high pins go in before the joystick opens: a file left at zeros would hold
 * every button down. */
static void run_f100(const char *path) {
    int down[BUTTONS] = {0};
    size_t i;
    SDL_Joystick *joystick;
    int fd = open(path, O_RDWR);
    if (fd < 0 || !write_registers(fd, &f100_table[0])) {
        printf("FAIL cannot write %s\n", path);
        ++failed;
        if (fd >= 0)
            close(fd);
        return;
    }
    joystick = open_joystick(BUTTONS);
    if (!joystick) {
        ++failed;
        close(fd);
        return;
    }
    if (strcmp(SDL_JoystickName(0), "GP2X F100/F200 buttons") != 0)
        printf("note: the joystick is not the F100/F200's: %s\n", SDL_JoystickName(0));
    for (i = 0; i < sizeof f100_table / sizeof f100_table[0]; ++i) {
        if (!write_registers(fd, &f100_table[i])) {
            printf("FAIL cannot write %s\n", path);
            ++failed;
            break;
        }
        check_step(joystick, f100_table[i].what, f100_table[i].events, down);
    }
    SDL_JoystickClose(joystick);
    close(fd);
}

static void run_caanoo(const char *path) {
    int down[BUTTONS] = {0};
    size_t i;
    SDL_Joystick *joystick;
    FILE *file = fopen(path, "wb"); /* starts empty: the driver reads on from its position */
    if (!file) {
        printf("FAIL cannot write %s\n", path);
        ++failed;
        return;
    }
    joystick = open_joystick(BUTTONS);
    if (!joystick) {
        ++failed;
        fclose(file);
        return;
    }
    for (i = 0; i < sizeof caanoo_table / sizeof caanoo_table[0]; ++i) {
        const struct caanoo_step *step = &caanoo_table[i];
        int r;
        for (r = 0; r < step->count; ++r) {
            struct input_record record;
            memset(&record, 0, sizeof record);
            record.type = step->records[r].type;
            record.code = step->records[r].code;
            record.value = step->records[r].value;
            fwrite(&record, sizeof record, 1, file);
        }
        fflush(file);
        check_step(joystick, step->what, step->events, down);
    }
    SDL_JoystickClose(joystick);
    fclose(file);
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "";
    if (!(strcmp(mode, "none") == 0 && argc == 2) &&
        !((strcmp(mode, "wiz") == 0 || strcmp(mode, "caanoo") == 0 || strcmp(mode, "f100") == 0) &&
          argc == 3)) {
        fprintf(stderr,
                "usage: %s wiz STATE_FILE | caanoo EVENTS_FILE | f100 REGISTERS_FILE | none\n",
                argv[0]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0 || !SDL_SetVideoMode(32, 32, 16, 0)) {
        fprintf(stderr, "SDL does not start: %s\n", SDL_GetError());
        return 2;
    }
    if (strcmp(mode, "none") == 0) {
        if (SDL_NumJoysticks() == 0) {
            ++passed;
            printf("ok   no device, no joystick\n");
        } else {
            ++failed;
            printf("FAIL no device, but SDL finds %d joysticks (%s)\n", SDL_NumJoysticks(),
                   SDL_JoystickName(0));
        }
    } else if (strcmp(mode, "wiz") == 0) {
        run_wiz(argv[2]);
    } else if (strcmp(mode, "caanoo") == 0) {
        run_caanoo(argv[2]);
    } else {
        run_f100(argv[2]);
    }
    SDL_Quit();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
