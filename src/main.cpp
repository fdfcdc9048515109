/*
 * Hands control to veltro::assembly::run and exits with 0 when it returns.
 */
#include "assembly/run.h"

int main() { veltro::assembly::run(); }
