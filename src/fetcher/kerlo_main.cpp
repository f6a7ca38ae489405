// kerlo_main.cpp - entry of the fetcher program.

#include "fetcher/kerlo_run.h"

int main(int argc, char **argv) { return qv::kerlomain(argc, argv); }
