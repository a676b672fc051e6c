/*
 * Shows a three-line menu until told to quit, by turns drawing a frame and emptying the event
 * queue. FindControlRow matches an event to a row of the button or key table, and Apply carries
 * that row's action into the MenuState that TestNewJoystick owns and the next frame draws.
 */
#include "selftest.h"

#include "app/app.h"
#include "draw/draw.h"

namespace {

struct MenuItem {
    const char *text;
    Sint16 y;
};

// Choosing the first two items does nothing yet; "Quit" leaves the screen.
constexpr std::array<MenuItem, 3> kMenuItems = {{
    {"Backlight switch off for 3 seconds.", 30},
    {"Battery LED flash 3 times", 42},
    {"Quit", 54},
}};
// Counts from 1, as MenuState::selection does, so it means the third entry of kMenuItems and must
// follow that entry if the list changes.
constexpr int kQuitItem = 3;

enum class MenuAction { Up, Down, Choose, Quit };

struct MenuRow {
    int control;
    MenuAction action;
};

// No button quits directly: with these the way out is to choose the third item.
constexpr std::array<MenuRow, 3> MenuButtonTable = {{
    {ButtonUp, MenuAction::Up},
    {ButtonDown, MenuAction::Down},
    {ButtonX, MenuAction::Choose},
}};

constexpr std::array<MenuRow, 5> MenuKeyTable = {{
    {SDLK_UP, MenuAction::Up},
    {SDLK_DOWN, MenuAction::Down},
    {SDLK_s, MenuAction::Choose},
    {SDLK_CLEAR, MenuAction::Quit},
    {SDLK_ESCAPE, MenuAction::Quit},
}};

struct MenuState {
    int selection = 1; // 1 to 3, the cursor wraps round
    bool quit = false;
};

void DrawMenuFrame(const MenuState &state) {
    ClearScreen();
    DrawText(screen, "New joystick stuff", 0, 0, 0, 0, 0);
    for (const MenuItem &item : kMenuItems)
        DrawText(screen, item.text, 20, item.y, 0, 0, 0);
    // The selection counts from 1 and the array from 0: selection 3 reads index 2, so the cursor
    // stands at y 54.
    DrawText(screen, ">", 10, kMenuItems[static_cast<std::size_t>(state.selection - 1)].y, 0, 0, 0);
    SDL_Flip(screen);
}

void Apply(MenuAction action, MenuState &state) {
    constexpr int items = static_cast<int>(kMenuItems.size());
    switch (action) {
    case MenuAction::Up:
        state.selection = state.selection == 1 ? items : state.selection - 1;
        break;
    case MenuAction::Down:
        state.selection = state.selection == items ? 1 : state.selection + 1;
        break;
    case MenuAction::Choose:
        state.quit = state.quit || state.selection == kQuitItem;
        break;
    case MenuAction::Quit:
        state.quit = true;
        break;
    }
}

// The whole queue is applied before the next frame, so two Down presses waiting together move the
// cursor two items at once.
void HandleMenuEvents(MenuState &state) {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (const MenuRow *row = FindControlRow(event, MenuButtonTable, MenuKeyTable))
            Apply(row->action, state);
}

} // namespace

void TestNewJoystick() {
    WriteScreenStarted("TestNewJoystick");
    MenuState state;
    do {
        DrawMenuFrame(state);
        HandleMenuEvents(state);
    } while (!state.quit);
    WriteScreenEnded("TestNewJoystick");
}
