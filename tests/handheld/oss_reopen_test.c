/* Our SDL's OSS driver keeps the sound going after a write to the device fails. The program is
 * linked with open, ioctl and write wrapped: the device SDL is pointed at (AUDIODEV) is faked,
 * taking every setting it is asked for, and one of its writes fails with EIO, as an OSS driver
 * does after a missed interrupt. The sound must go on, to a device opened again with the same
 * settings, and the failure be reported once. Prints "oss reopen ok" when it does.
 *   AUDIODEV=fake-dsp SDL_AUDIODRIVER=dsp oss_reopen_test */
#include <SDL.h>

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* The OSS requests the driver makes, from Linux's <linux/soundcard.h>, which the sysroot's C
 * library leaves to the kernel headers it does not carry. */
#define SNDCTL_DSP_SPEED _IOWR('P', 2, int)
#define SNDCTL_DSP_SETFMT _IOWR('P', 5, int)
#define SNDCTL_DSP_CHANNELS _IOWR('P', 6, int)
#define SNDCTL_DSP_GETFMTS _IOR('P', 11, int)
#define AFMT_S16_LE 0x00000010

#define FAKE_DEVICE "fake-dsp"
#define FAILING_WRITE 20  /* the write that fails, counted from the first */
#define WRITES_AFTER 40   /* how many must follow it */
#define DEADLINE_MS 60000 /* only keeps a silenced driver from hanging the test */

static atomic_int device_fd = -1;
static atomic_int opens;
static atomic_int writes;
static atomic_int settings_after_reopen; /* SETFMT, CHANNELS, SPEED asked of the new device */
static atomic_int wrong_settings;

int __real_open(const char *path, int flags, ...);
int __wrap_open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    if (strcmp(path, FAKE_DEVICE) != 0)
        return __real_open(path, flags, mode);
    atomic_fetch_add(&opens, 1);
    device_fd = __real_open("/dev/null", O_WRONLY);
    return device_fd;
}

int __real_ioctl(int fd, int request, ...);
int __wrap_ioctl(int fd, int request, ...) {
    va_list rest;
    va_start(rest, request);
    void *argument = va_arg(rest, void *);
    va_end(rest);
    if (fd != device_fd || device_fd < 0)
        return __real_ioctl(fd, request, argument);
    int *value = argument;
    switch ((unsigned)request) {
    case SNDCTL_DSP_GETFMTS:
        *value = AFMT_S16_LE;
        return 0;
    case SNDCTL_DSP_SETFMT:
    case SNDCTL_DSP_CHANNELS:
    case SNDCTL_DSP_SPEED:
        if (atomic_load(&opens) > 2) { /* the first open only probes: the third is the reopen */
            atomic_fetch_add(&settings_after_reopen, 1);
            if (((unsigned)request == SNDCTL_DSP_SETFMT && *value != AFMT_S16_LE) ||
                ((unsigned)request == SNDCTL_DSP_CHANNELS && *value != 2) ||
                ((unsigned)request == SNDCTL_DSP_SPEED && *value != 22050))
                atomic_fetch_add(&wrong_settings, 1);
        }
        return 0; /* the value asked for is the value taken */
    default:
        return 0;
    }
}

ssize_t __real_write(int fd, const void *buffer, size_t size);
ssize_t __wrap_write(int fd, const void *buffer, size_t size) {
    if (fd != device_fd || device_fd < 0)
        return __real_write(fd, buffer, size);
    if (atomic_fetch_add(&writes, 1) + 1 == FAILING_WRITE) {
        errno = EIO;
        return -1;
    }
    return (ssize_t)size;
}

static void Fill(void *unused, Uint8 *stream, int length) {
    (void)unused;
    memset(stream, 0x11, (size_t)length);
}

int main(void) {
    SDL_AudioSpec wanted = {
        .freq = 22050, .format = AUDIO_S16LSB, .channels = 2, .samples = 128, .callback = Fill};
    if (SDL_Init(SDL_INIT_AUDIO) < 0 || SDL_OpenAudio(&wanted, NULL) < 0) {
        printf("FAIL: no sound: %s\n", SDL_GetError());
        return 1;
    }
    char driver[32];
    if (!SDL_AudioDriverName(driver, sizeof driver) || strcmp(driver, "dsp") != 0) {
        printf("FAIL: SDL chose the %s audio driver, not dsp\n", driver);
        return 1;
    }
    SDL_PauseAudio(0);
    const Uint32 start = SDL_GetTicks();
    while (atomic_load(&writes) < FAILING_WRITE + WRITES_AFTER &&
           SDL_GetTicks() - start < DEADLINE_MS)
        SDL_Delay(10);
    SDL_CloseAudio();
    SDL_Quit();

    int failed = 0;
    if (atomic_load(&writes) < FAILING_WRITE + WRITES_AFTER) {
        printf("FAIL: the sound stopped after %d writes (write %d failed)\n", writes,
               FAILING_WRITE);
        failed = 1;
    }
    /* One open to probe the device, one to play, one after the failure. */
    if (atomic_load(&opens) != 3) {
        printf("FAIL: the device was opened %d times, not 3\n", opens);
        failed = 1;
    }
    if (atomic_load(&settings_after_reopen) != 3 || atomic_load(&wrong_settings) != 0) {
        printf("FAIL: the reopened device was set %d times, %d of them otherwise than before\n",
               settings_after_reopen, wrong_settings);
        failed = 1;
    }
    if (!failed)
        printf("oss reopen ok: %d writes, write %d failed, the device opened again\n", writes,
               FAILING_WRITE);
    return failed;
}
