// quorvale_main.cpp - entry of the gateway program.

#include <cstdio>

int main() {
    std::printf("Quorvale\n");
    return 255;
}
