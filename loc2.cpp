/*
 * Prints strcasecmp's result for two high bytes after requesting a Latin-1 locale.
 */
#include <clocale>
#include <cstdio>
#include <strings.h>
int main(){ const char* r = std::setlocale(LC_ALL, "de_DE.ISO-8859-1"); printf("%s\n", r?r:"null"); printf("%d\n", strcasecmp("\xC4", "\xE4")); }
