#include "app/run.h"

int main() { veltro::run(); }
