#include "desktop/src/lib.hpp"

int main() { pictavo::run(); }
