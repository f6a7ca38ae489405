// kerlo_main.cpp - entry of the fetcher program.

#include <cstdio>

int main() {
    std::printf("Kerlo\n");
    return 255;
}
