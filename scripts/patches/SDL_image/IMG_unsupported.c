/* TIFF and WebP for Debian's prebuilt libSDL_image.a, which was built against libtiff and
 * libwebp: the console has neither, so their loaders are taken out of the archive and these
 * answer instead, the way SDL_image answers when built without them (not recognised, cannot
 * be loaded, cannot be initialised). */
#include "SDL_image.h"

int IMG_InitTIF(void);
void IMG_QuitTIF(void);
int IMG_InitWEBP(void);
void IMG_QuitWEBP(void);

int IMG_InitTIF(void) {
    IMG_SetError("TIFF images are not supported");
    return -1;
}

void IMG_QuitTIF(void) {}

int IMG_isTIF(SDL_RWops *src) {
    (void)src;
    return 0;
}

SDL_Surface *IMG_LoadTIF_RW(SDL_RWops *src) {
    (void)src;
    IMG_SetError("TIFF images are not supported");
    return NULL;
}

int IMG_InitWEBP(void) {
    IMG_SetError("WEBP images are not supported");
    return -1;
}

void IMG_QuitWEBP(void) {}

int IMG_isWEBP(SDL_RWops *src) {
    (void)src;
    return 0;
}

SDL_Surface *IMG_LoadWEBP_RW(SDL_RWops *src) {
    (void)src;
    IMG_SetError("WEBP images are not supported");
    return NULL;
}
