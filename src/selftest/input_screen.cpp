#include "selftest.h"

#include "app/app.h"
#include "draw/draw.h"

#include <cstring>

namespace {

struct InputRow {
    int control;
    const char *name;
    bool leaves;
};

// Both tables come from the one list of buttons, so a key always shows its button's name.
template <typename ControlOf> constexpr auto InputRows(ControlOf controlOf) {
    std::array<InputRow, kButtons.size()> rows{};
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        rows[i] = {controlOf(kButtons[i]), kButtons[i].name, kButtons[i].button == ButtonStart};
    return rows;
}

constexpr auto InputButtonTable = InputRows([](const ButtonInfo &b) { return int{b.button}; });
constexpr auto InputKeyTable = InputRows([](const ButtonInfo &b) { return int{b.desktopKey}; });

constexpr std::size_t kMessageCapacity = 16; // 15 characters and the terminator

void DrawInputFrame(const char *message) {
    ClearScreen();
    DrawText(screen, "Input Test", 0, 0, 0, 0, 0);
    DrawText(screen, message, 0, 30, 0, 0, 0);
    DrawText(screen, "Press START to exit", 0, 215, 0, 0, 0);
    SDL_Flip(screen);
}

// Names each pressed control in `message`; true once START has been among them.
bool HandleInputEvents(char (&message)[kMessageCapacity]) {
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const InputRow *row = FindControlRow(event, InputButtonTable, InputKeyTable);
        if (!row)
            continue;
        std::strncpy(message, row->name, kMessageCapacity - 1);
        quit = quit || row->leaves;
    }
    return quit;
}

} // namespace

void TestInput() {
    WriteScreenStarted("TestInput");
    char message[kMessageCapacity] = " ";
    do
        DrawInputFrame(message);
    while (!HandleInputEvents(message));
    WriteScreenEnded("TestInput");
}
