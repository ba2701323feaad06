// Velumix: the executable's entry. Everything happens in vx::run.
#include "run.h"

int main(int argc, char** argv) { vx::run(argc, argv); }
