// The package check's control: a program linked as the compiler links by default, with its C++
// runtime and POSIX threads as DLLs (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll),
// which the shipped programs must not import. Never shipped nor run.
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

int main(int argc, char *argv[]) {
    std::ostringstream text;
    text << argc << ' ' << (argc > 0 ? argv[0] : "");
    try {
        throw std::runtime_error(text.str());
    } catch (const std::exception &error) {
        std::cout << error.what() << '\n';
    }
}
