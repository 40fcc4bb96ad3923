#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small real case in the target's input layout (see the comment
at the top of each fuzz_<target>.cpp). Run it again after changing a layout.
"""
import hashlib
import os

HERE = os.path.dirname(os.path.abspath(__file__))

TREE = b"/home/me\n/home/me/src\n/home/me/src/tov\n/home/me/doc\n/usr\n/usr/bin\n/usr/local/src\n"
TREE_DRIVE = b"c:/work\nc:/work/src\nc:/Work/Docs\nd:/data/my dir (1)\n"
TREE_MARKS = b"\xef\xbb\xbf/a/src\r\n/b/src/\r\n/c/caf\xe9\n"
LONG = b"/" + b"x" * 1030 + b"\n/short\n"


def seeds():
    yield "fuzz_match", [
        b"\x01src*\0srcfoo", b"\x00[a-c]x\0bx", b"\x00[!a-c]x\0dx", b"\x00[]\0a",
        b"\x00[!]\0q", b"\x00[a-]\0-", b"\x00[-a]\0-", b"\x00[\\]]\0]", b"\x00*\0",
        b"\x00?\0", b"\x00ab**\0ab", b"\x00a*b*c\0aXbYc", b"\x00[abc\0a",
        b"\x01*p*/src\0/home/proj/src", b"\x01[a-z]:*\0c:/work", b"\x00a\\*b\0a*b",
        b"\x00*a*a*a*a*a*b\0" + b"a" * 60,
    ]
    yield "fuzz_matchl", [
        b"\x01\x01muller\0M\x81ller", b"\x04\x00cafe\0caf\xe9", b"\x00\x00Ol\0\x99l",
        b"\x04\x00[e]\0\xe9", b"\x04\x00[\xe0-\xe9]\0c", b"\x04\x00\x9f\0\x9f",
        b"\x07\x00e\0\xe9", b"\x02\x01*zolt*\0\xa6\xa1", b"\x06\x01s?c\0\xb9\xe9c",
    ]
    yield "fuzz_utf8match", [
        "\x00caf?\0cafe\u0301".encode(), "\x01\u00e9cole\0\u00c9cole".encode(),
        "\x03muller\0M\u00fcller".encode(), "\x02strasse\0stra\u00dfe".encode(),
        "\x02[\u00e0-\u00e9]e\0ae".encode(), "\x01[\u0430-\u044f]*\0\u0416x".encode(),
        "\x01\u03c3\0\u03c2".encode(), "\x01\u01c6\0\u01c5".encode(),
        b"\x00bad??(\0bad\xe2\x82(", b"\x00[\xff]\0\xff", b"\x00*\xed\0\xed\xa0\x80",
        "\x00r[\u00e9]sum?\0re\u0301sume\u0301".encode(), "\x02*\u030e\u0301\0".encode(),
        "\x01k*n\0\u212aelvin".encode(), "\x00a;b\0a\u037eb".encode(), "\x01s*\0\u017f".encode(),
        "\x01src\0s\u0301rc".encode(), "\x00*src*\0/\u03b1/src".encode(),
    ]
    yield "fuzz_visible", [
        b"\x01\x00\x50src\x1b]0;t\x07\x1b[2J", b"\x00\x03\x08na\xc3\xafve",
        "\x01\x01\x04\u65e5\u672c\u8a9e".encode(), "\x01\x03\x01cafe\u0301!".encode(),
        b"\x01\x00\x10a\\x07\xc2\x9b\xff\xe6\x97", b"\x01\x02\x02\x06evil\x07\x08",
        "\x01\x00\x00\u0301x".encode(),
    ]
    yield "fuzz_fixpath", [
        b"\x04\x00C:\\Work\\\\src\\", b"\x04\x00/a/./b/", b"\x04\x00a/../b",
        b"\x04\x00//server/share", b"\x04\x00", b"\x04\x00.", b"\x04\x00./a",
        b"\x04\x00x:", b"\x04\x00c:foo", b"\x00\x05c:\\abcdef", b"\x00\x02//",
        b"\x03\xff" + b"/abc" * 300,
    ]
    yield "fuzz_linereader", [
        b"\x80" + TREE, b"\x80" + TREE_MARKS, b"\x80\xef", b"\x80\xff\xfe/a\0/b\n",
        b"\x80\xfe\xff\n\n", b"\x80" + LONG, b"\x05abcdefgh\r\nij\n", b"\x02\r\r\r\n",
        b"\x80" + b"/" + b"y" * 1022 + b"\n", b"\x80\xef\xbb",
    ]
    yield "fuzz_scanfile", [
        b"\x01src\0\0\0" + TREE, b"\x01proj/src\0\0\0/a/myproj/src\n/b/src\n",
        b"\x01s?c\0\0\0/a/src\n/b/sec\n", b"\x05src\0\0\0/a/srcfoo\n/b/src\n",
        b"\x11src\0/home/x*\n\0\0/home/x/src\n/home/xy/src\n",
        b"\x01src\0\0*work*\n\0/work/src\n/play/src\n",
        b"\x03src\0\0\0\nproj/src\nproj\n", b"\x01c:/src\0\0\0c:/src\nc:/a/src\n",
        b"\x00SRC\0\0\0/a/src\n", b"\x01src\0\0\0/a/src\n/A/SRC\n",
        b"\x09cafe\0\0\0/x/caf\xe9\n", b"\x01tov\0\0\0" + TREE_MARKS + LONG,
    ]
    yield "fuzz_alias", [
        b"\x00pr\0  pr   /home/me/projects\npr\npr /tmp\n",
        b"\x01/pr\0pr /home/me/projects\nzz /a\naa /b\nbad\n",
        b"\x00PR\0\xef\xbb\xbfpr /x\n", b"\x00pr\0\xff\xfepr /x\n",
        b"\x00" + b"n" * 300 + b"\0" + b"n" * 300 + b" /long\n",
        b"\x00a\0a\t/tab\na  /two blanks  \n",
    ]
    yield "fuzz_stack", [
        b"\x0b\x00\x04\x01\x05\x02\x03\0" + b"2 1\n/a\n/b\n/c\n",
        b"\x04\x00\x04\x08\0" + b"2 2\n/a\n/b\n/c\n",
        b"\x0b\x01\x05\x09\0" + b"5 7\n/a\n/b\n",
        b"\x0b\x01\0" + b"abc\n/a\n", b"\x0b\x00\0" + b"0 0\n\n/a\n\n/b\n",
        b"\x03\x00\x00\x00\0" + b"0 0\n/1\n/2\n/3\n/4\n/5\n", b"\x01\x00\0" + b"0 0\n/a\n",
        b"\x0b\x00\x00\0" + b"3 3\n", b"\x0b\x00\0" + b"-5 -9\n/a\n/b\n",
        b"\x0b\xfc\x00\0" + b"0 0\n/a\n",
    ]
    yield "fuzz_treefile", [
        b"/home/me/src\0" + TREE, b"/HOME/ME\0" + TREE, b"/\0" + TREE, b"c:/work\0" + TREE_DRIVE,
        b"[old]\0/o\n/[old]\n/[old]/x\n", b"/a\0" + TREE_MARKS + LONG,
        b"/usr/\0C:\\Work\\src\\\n/usr/./bin/\n//usr//local\n",
    ]
    yield "fuzz_tree", [
        b"\x00\x50jjjkkkhhlll\0" + TREE, b"\x40\x50jjj**##\0" + TREE,
        b"\x44\x50jjhhjj\0" + TREE, b"\x20\x51/src\n\x0fnn\0" + TREE,
        b"\x80\x50ii jj oo\0" + TREE_DRIVE, b"\x00\x50-+=cC\0" + TREE,
        b"\x00\x08fbudgG1^$\0" + TREE, b"\x24\x50AaTtc\0" + TREE,
        b"\x00\x50\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9\0" + TREE,
        b"\x00\x50j\r\0" + TREE_DRIVE + LONG,
    ]
    yield "fuzz_visits", [
        b"\x01/a\n/b\n/c\0" + b"1 5 /a\n2.5 6 /b\n3 7 /c\n",
        b"\x00/a\n/z\0" + b"2 6 /c\n1 5 /a\n1 5 /a\n",
        b"\x03/a\0" + b"9999.5 5 /a\n0.5 1 /b\n",
        b"\x01\0" + b"01  5\t/a b\r\n1.005 5 /x\nnonsense\n12.5 /score\n3 17 /full",
        b"\x05/\xc3\xa9\n/A\0" + b"1 1 /A\n1 1 /\xc3\xa9\n",
    ]


def main():
    for target, items in seeds():
        d = os.path.join(HERE, "corpus", target)
        os.makedirs(d, exist_ok=True)
        for data in items:
            name = "seed-" + hashlib.sha1(data).hexdigest()[:12]
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
