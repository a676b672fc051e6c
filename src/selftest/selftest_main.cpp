// thumpa-selftest: brings the program up as the drum pad does, then runs the self-test screens
// named on the command line, in that order (all of them when none is named), and leaves as the
// drum pad does. This is how a new machine's text, pictures, input, sound, music and timer are
// checked one by one.
#include "selftest.h"

#include "app/app.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct SelfTestScreen {
    const char *name;
    void (*run)();
};

constexpr std::array<SelfTestScreen, 9> kScreens = {{
    {"TestSDLTTF", TestSDLTTF},
    {"TestSDLImage", TestSDLImage},
    {"TestInput", TestInput},
    {"TestSDLMixerWAV", TestSDLMixerWAV},
    {"TestSDLMixerMOD", TestSDLMixerMOD},
    {"TestSDLTimer", TestSDLTimer},
    {"TestSDLMixerOGG", TestSDLMixerOGG},
    {"TestSDLMixerMP3", TestSDLMixerMP3},
    {"TestNewJoystick", TestNewJoystick},
}};

const SelfTestScreen *FindScreen(const char *name) {
    for (const SelfTestScreen &entry : kScreens)
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

void PrintUsage(std::FILE *to) {
    std::fputs("usage: thumpa-selftest [SCREEN...]\n"
               "Runs the named self-test screens in order, or all of them. The screens:\n",
               to);
    for (const SelfTestScreen &entry : kScreens)
        std::fprintf(to, "  %s\n", entry.name);
}

} // namespace

int main(int argc, char *argv[]) {
    std::vector<const SelfTestScreen *> chosen;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        const SelfTestScreen *entry = FindScreen(argv[i]);
        if (!entry) {
            std::fprintf(stderr, "thumpa-selftest: no self-test screen is called \"%s\"\n",
                         argv[i]);
            PrintUsage(stderr);
            return 2;
        }
        chosen.push_back(entry);
    }
    if (chosen.empty())
        for (const SelfTestScreen &entry : kScreens)
            chosen.push_back(&entry);

    StartUp();
    for (const SelfTestScreen *entry : chosen)
        entry->run();
    Shutdown();
}
