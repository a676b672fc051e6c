// The drawing routines on the real display surface, read back pixel by pixel.
#include "draw/draw.h"
#include "harness.h"

#include <climits>
#include <string>

using namespace harness;

namespace {

// Registered during static initialisation, so the environment's set-up runs before the first test.
// GoogleTest takes ownership of the object and deletes it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

Uint16 PixelAt(SDL_Surface *surface, int x, int y) {
    SDL_LockSurface(surface);
    // The pitch is in bytes and may include padding, so half of it is the row step in 16-bit
    // pixels. With a pitch of 640, pixel (3, 2) is at index 2 * 640 / 2 + 3 = 643. This holds for
    // 16-bit surfaces only.
    const Uint16 pixel = static_cast<const Uint16 *>(surface->pixels)[y * surface->pitch / 2 + x];
    SDL_UnlockSurface(surface);
    return pixel;
}

// Pixels go in row by row, so (x, y) ends up at index y * kWidth + x, which the clipping tests
// rely on.
std::vector<Uint16> ScreenPixels() {
    std::vector<Uint16> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(PixelAt(screen, x, y));
    return pixels;
}

// The screen as it looks after `draw` has run on a freshly cleared screen.
template <typename Draw> std::vector<Uint16> DrawnOnClearScreen(Draw draw) {
    ClearScreen();
    draw();
    return ScreenPixels();
}

TEST(DrawNumber, WritesTheDecimalFormOfAnyValue) {
    // INT_MIN is the hard case: its magnitude doesn't fit in an int, so negating it before
    // conversion would overflow.
    const std::pair<Sint32, const char *> cases[] = {
        {0, "0"}, {120, "120"}, {-10, "-10"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto &[value, text] : cases) {
        const auto number = DrawnOnClearScreen([&] { DrawNumber(screen, value, 60, 72, 0, 0, 0); });
        const auto written = DrawnOnClearScreen([&] { DrawText(screen, text, 60, 72, 0, 0, 0); });
        EXPECT_EQ(number, written) << text;
        // Two empty screens would also compare equal above, so the number must differ from a blank
        // one too.
        EXPECT_NE(number, DrawnOnClearScreen([] {})) << text << " left no mark";
    }
}

TEST(DrawText, WhiteOnTheClearedScreenLeavesNoMarkButColoursDo) {
    const auto blank = DrawnOnClearScreen([] {});
    EXPECT_EQ(DrawnOnClearScreen([] { DrawText(screen, "SDL_TTF Test", 0, 0, 255, 255, 255); }),
              blank);
    for (const SDL_Color colour : {SDL_Color{255, 0, 0, 0}, SDL_Color{0, 0, 255, 0}}) {
        DrawnOnClearScreen(
            [&] { DrawText(screen, "SDL_TTF Test", 0, 20, colour.r, colour.g, colour.b); });
        Uint8 r, g, b;
        bool tinted = false;
        for (int x = 0; x < 40 && !tinted; ++x)
            for (int y = 20; y < 36 && !tinted; ++y) {
                SDL_GetRGB(PixelAt(screen, x, y), screen->format, &r, &g, &b);
                // Thresholds instead of exact values leave room for 16-bit rounding and blended
                // glyph edges. Red and blue text would each fail here if the two channels were
                // swapped.
                tinted =
                    colour.r ? (r > 200 && g < 100 && b < 100) : (b > 200 && r < 100 && g < 100);
            }
        EXPECT_TRUE(tinted) << "no pixel of the text's colour";
    }
}

TEST(DrawText, PartlyOffTheScreenDrawsTheVisiblePartOnly) {
    const auto whole = DrawnOnClearScreen([] { DrawText(screen, "Press START", 0, 100, 0, 0, 0); });
    const auto clipped =
        DrawnOnClearScreen([] { DrawText(screen, "Press START", -20, 100, 0, 0, 0); });
    // Drawn 20 pixels further left, the line shows its column x + 20 at screen column x: column 0
    // must match column 20 of the whole line, and column 59 must match column 79.
    for (int y = 100; y < 116; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(clipped[static_cast<size_t>(y * kWidth + x)],
                      whole[static_cast<size_t>(y * kWidth + x + 20)])
                << "at " << x << "," << y;
}

// Hanging over the bottom right corner, the line's top-left 20 × 10 pixels show in the screen's
// corner, and nothing else on the screen changes.
TEST(DrawText, OverTheBottomRightCornerDrawsTheVisiblePartOnly) {
    const auto blank = DrawnOnClearScreen([] {});
    const auto whole = DrawnOnClearScreen([] { DrawText(screen, "Press START", 0, 100, 0, 0, 0); });
    const auto corner =
        DrawnOnClearScreen([] { DrawText(screen, "Press START", 300, 230, 0, 0, 0); });
    bool marked = false;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y * kWidth + x);
            if (x >= 300 && y >= 230) {
                // Moves the corner back onto the line drawn at (0, 100): (300, 230) is compared
                // with (0, 100), and (319, 239) with (19, 109).
                ASSERT_EQ(corner[at], whole[static_cast<size_t>((y - 130) * kWidth + x - 300)])
                    << "at " << x << "," << y;
                // The comparison alone would pass if both areas were blank, so at least one corner
                // pixel must differ from the cleared screen.
                marked = marked || corner[at] != blank[at];
            } else {
                ASSERT_EQ(corner[at], blank[at]) << "drawn outside the corner at " << x << "," << y;
            }
        }
    EXPECT_TRUE(marked) << "nothing of the line shows in the corner";
}

TEST(DrawText, NothingIsDrawnWithoutAFontOrForAnEmptyLine) {
    const auto blank = DrawnOnClearScreen([] {});
    EXPECT_EQ(DrawnOnClearScreen([] { DrawText(screen, "", 10, 10, 0, 0, 0); }), blank);
    // The font is shared by the whole program, so it is put back for later tests. EXPECT_EQ
    // carries on after a mismatch, so the restore is still reached.
    TTF_Font *open = font;
    font = nullptr;
    EXPECT_EQ(DrawnOnClearScreen([] { DrawText(screen, "Kick 1", 10, 10, 0, 0, 0); }), blank);
    font = open;
}

class Blitting : public ::testing::Test {
  protected:
    // A 4 × 4 picture: magenta left half, green right half.
    void SetUp() override {
        // The picture takes the screen's colour masks, so its mapped magenta and green can be
        // compared directly with pixels read from the screen.
        picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 16, screen->format->Rmask,
                                       screen->format->Gmask, screen->format->Bmask, 0);
        magenta = static_cast<Uint16>(SDL_MapRGB(picture->format, 255, 0, 255));
        green = static_cast<Uint16>(SDL_MapRGB(picture->format, 0, 255, 0));
        SDL_Rect left{0, 0, 2, 4}, right{2, 0, 2, 4};
        SDL_FillRect(picture, &left, magenta);
        SDL_FillRect(picture, &right, green);
        white = static_cast<Uint16>(SDL_MapRGB(screen->format, 255, 255, 255));
        ClearScreen();
    }
    // Each test gets its own picture, so a colour key set in one doesn't carry over to the next.
    void TearDown() override { SDL_FreeSurface(picture); }
    SDL_Surface *picture = nullptr;
    Uint16 magenta = 0, green = 0, white = 0;
};

TEST_F(Blitting, BlitAtPlacesTheWholePictureAndHonoursItsColourKey) {
    BlitAt(picture, 10, 20);
    EXPECT_EQ(PixelAt(screen, 10, 20), magenta);
    EXPECT_EQ(PixelAt(screen, 13, 23), green);
    // The picture covers columns 10 to 13, so column 14 is the first that must stay white.
    EXPECT_EQ(PixelAt(screen, 14, 20), white);
    SDL_SetColorKey(picture, SDL_SRCCOLORKEY, magenta);
    BlitAt(picture, 30, 20);
    // With the key set, the magenta half is skipped and the cleared white shows through, while
    // green still starts two columns in.
    EXPECT_EQ(PixelAt(screen, 30, 20), white);
    EXPECT_EQ(PixelAt(screen, 32, 20), green);
}

TEST_F(Blitting, BlitRegionCopiesTheRectangleAndClipsOneLargerThanTheSource) {
    // From source column 2 only 2 × 4 pixels remain of the 50 × 50 asked for. They land on columns
    // 100 to 101 and rows 100 to 103, so column 102 and row 104 must stay white.
    BlitRegion(picture, screen, 2, 0, 100, 100, 50, 50);
    EXPECT_EQ(PixelAt(screen, 100, 100), green);
    EXPECT_EQ(PixelAt(screen, 101, 103), green);
    EXPECT_EQ(PixelAt(screen, 102, 100), white);
    EXPECT_EQ(PixelAt(screen, 100, 104), white);
    BlitRegion(nullptr, screen, 0, 0, 0, 0, 4, 4); // a picture that failed to load
    EXPECT_EQ(PixelAt(screen, 0, 0), white);
}

} // namespace
