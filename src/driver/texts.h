// The fixed texts: usage, version and licence, each on standard output.
#pragma once

void print_help();
void print_version();
void print_license();
