#include "file_version.h"

#include <windows.h>

// Looked up with the ANSI call, as SDL_RWFromFile opens the file; the program's names are plain
// ASCII.
std::optional<FileVersion> ReadFileVersion(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes))
        return std::nullopt;
    const auto join = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    return FileVersion{join(attributes.nFileSizeHigh, attributes.nFileSizeLow),
                       static_cast<std::int64_t>(join(attributes.ftLastWriteTime.dwHighDateTime,
                                                      attributes.ftLastWriteTime.dwLowDateTime))};
}
