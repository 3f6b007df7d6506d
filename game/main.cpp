#include "engine.h"

int main() { return 0; }
