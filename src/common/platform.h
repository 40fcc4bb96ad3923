// The host system's drives and code page, in the form the tool expects.
//
// This system has a single drive, numbered 3 ('c'). A path without a drive
// prefix changes nothing.
#pragma once

// True when path begins with a drive prefix: a letter and ':' ("c:", "C:/x").
bool hasDrivePrefix(const char* path);
// The path as this host's system calls take it: there is one drive, so a
// drive prefix names the root it lives on ("c:/data" is "/data", "c:" alone
// is "/"); any other path is itself. Every system call that takes a
// directory path goes through it (the directory wrappers of common/tovdir.h
// do so themselves). The tool's own data files are named as they are.
const char* hostPath(const char* path);

// Current drive number: 1 for 'a', 2 for 'b', 3 for 'c', ...
int getdisk();
// Switches to drive number n; gives the number of drives (1 here).
int setdisk(int n);
// The code page of the current locale's character set: ISO-8859-1 -> 28591,
// ISO-8859-2 -> 28592, CP1252 -> 1252, CP1250 -> 1250, CP850 -> 850,
// CP852 -> 852, CP437 -> 437, UTF-8 -> 65001; anything else gives 0.
int query_con_codepage();
// True when the locale's character set is UTF-8. Decided at the first call,
// which comes after start-up has set the locale.
bool tov_utf8_locale();
// True when the locale's character set has characters of several bytes but
// is not UTF-8 (GBK, GB18030, Big5, Shift_JIS): there a byte from 0x80 up
// and the ASCII byte after it can be one character. Decided like
// tov_utf8_locale.
bool tov_legacy_multibyte_locale();
