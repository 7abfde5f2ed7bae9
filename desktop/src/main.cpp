#include "desktop/src/startup.hpp"

int main() { pictavo::run(); }
