// quorvale_main.cpp - entry of the gateway program.

#include "app/gateway_start.h"

int main(int argc, char **argv) { return qv::RunGateway(argc, argv); }
