/*
 * Reports whether a stdio stream's descriptor is a terminal, through isatty.
 */
#include "cli/console.h"

#include <unistd.h>

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }
