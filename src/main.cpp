#include "assembly/run.h"

int main() { veltro::run(); }
