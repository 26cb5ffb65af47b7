#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("swfextract 0.1.0");
        return 0;
    }
    std::fputs("usage: swfextract [-j ID | -p ID] FILE [-o OUT]\n", stderr);
    return 2;
}
