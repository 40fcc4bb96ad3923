#!/usr/bin/env python3
"""Writes a deterministic, realistic tree-data file: one absolute directory
path per line, each directory before the directories below it, as a disk scan
of a developer's machine would list them (home directories full of projects
with src, include, tests, node_modules and .git trees, plus system trees),
with a share of non-ASCII names (some of them decomposed).

Usage: gen_treedata.py OUTPUT [LINES]   (LINES defaults to 1 000 000)
"""
import os
import random
import sys
import unicodedata

out_path = sys.argv[1]
total = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
rng = random.Random(20261222)

WORDS = """alpha beta gamma delta core util utils common shared tools scripts config
assets images icons fonts styles css js python java rust go cpp c net http server
client api web app apps service services worker workers jobs queue cache store
model models view views controller controllers routes handlers middleware auth
user users admin account billing payment orders invoice report reports data
dataset datasets raw processed export import sync backup archive old new tmp temp
logs log output results figures plots notebooks experiments paper drafts thesis
chapter chapters slides music photos videos downloads documents desktop projects
work personal clients vendor third_party external deps modules packages pkg
plugin plugins extension extensions theme themes locale locales i18n l10n
parser lexer compiler runtime vm kernel driver drivers firmware hal boards
linux windows macos android ios mobile desktop embedded cloud infra terraform
ansible docker k8s helm charts deploy ci cd pipelines workflows hooks fixtures
mocks stubs samples examples demo demos tutorial tutorials benchmark benchmarks
perf profiling trace debug release stable dev staging prod frontend backend
database db migrations schema seeds sql nosql graph search index indexer crawler
scheduler cron events stream streams kafka redis postgres mysql mongo elastic
Projekte Dokumente Bilder Musik""".split()

# Names of people who do not write English: accented Latin, Greek, Cyrillic,
# CJK; some written decomposed (a letter followed by its combining mark), as
# macOS and many archives store them.
UNICODE = """Übungen Ärzte Größen Straße Müller café résumé naïve été École Ésope
Łódź Kraków Dvořák Øresund Ålesund señor año niño Żółw Ελληνικά έγγραφα
φωτογραφίες Αθήνα μουσική Документы Загрузки Изображения Музыка проекты
отчёты Москва 文档 图片 下载 音乐 项目 資料 写真 ダウンロード 음악 사진 프로젝트""".split()


def decomposed(word):
    return unicodedata.normalize("NFD", word)


SPECIAL = ["src", "src", "src", "include", "lib", "test", "tests", "docs", "build", "bin",
           "srcgen", "src_old", "Source", "sources", "res", "main", "java", "resources"]

PROJECT = ["src", "include", "tests", "docs", "build", "scripts", ".git", "node_modules",
           "examples", "third_party", "cmake", "tools"]

GIT = ["hooks", "info", "logs", "objects", "refs"]

lines = []


def name():
    r = rng.random()
    if r < 0.10:
        return rng.choice(SPECIAL)
    if r < 0.15:
        return rng.choice(UNICODE)
    if r < 0.17:
        return decomposed(rng.choice(UNICODE))
    if r < 0.25:
        return "%s-%d.%d.%d" % (rng.choice(WORDS), rng.randint(0, 4), rng.randint(0, 20),
                                rng.randint(0, 9))
    if r < 0.37:
        return "%s_%s" % (rng.choice(WORDS), rng.choice(WORDS))
    if r < 0.41:
        return "%02x" % rng.randint(0, 255)
    return rng.choice(WORDS)


def emit(path):
    lines.append(path)
    return len(lines) < total


def tree(path, depth, budget):
    """A generic subtree of about budget directories below path."""
    if budget <= 0 or depth > 14:
        return True
    n = max(1, min(int(rng.expovariate(1 / 5.0)) + 1, budget))
    children = sorted({name() for _ in range(n)})
    rng.shuffle(children)
    share = (budget - len(children)) // max(1, len(children))
    for c in children:
        p = path + "/" + c
        if not emit(p):
            return False
        if share > 0 and not tree(p, depth + 1, int(share * rng.uniform(0.3, 1.7))):
            return False
    return True


def project(path, budget):
    if not emit(path):
        return False
    parts = rng.sample(PROJECT, rng.randint(3, len(PROJECT)))
    for part in parts:
        p = path + "/" + part
        if not emit(p):
            return False
        if part == ".git":
            for g in GIT:
                if not emit(p + "/" + g):
                    return False
            for k in range(rng.randint(5, 40)):
                if not emit(p + "/objects/%02x" % rng.randint(0, 255)):
                    return False
        elif part == "node_modules":
            for k in range(rng.randint(5, 60)):
                mod = p + "/" + rng.choice(WORDS) + ("-" + rng.choice(WORDS) if rng.random() < .5 else "")
                if not emit(mod):
                    return False
                for sub in rng.sample(["lib", "dist", "src", "test", "types"], rng.randint(0, 3)):
                    if not emit(mod + "/" + sub):
                        return False
        elif not tree(p, 3, budget // len(parts)):
            return False
    return True


def main():
    if not emit("/"):
        return
    for top in ["/usr", "/usr/share", "/usr/include", "/usr/lib", "/opt", "/var", "/var/lib"]:
        if not emit(top):
            return
        if not tree(top, 2, 3000):
            return
    user = 0
    while True:
        user += 1
        home = "/home/user%d" % user
        for p in [home, home + "/projects", home + "/work", home + "/Documents"]:
            if not emit(p):
                return
        for k in range(rng.randint(10, 40)):
            base = rng.choice([home + "/projects", home + "/work", home + "/Documents"])
            if not project(base + "/" + name() + "%d" % k, rng.randint(20, 2000)):
                return
        if not tree(home + "/Documents", 2, 3000):
            return


main()
os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
with open(out_path, "w", encoding="utf-8", newline="\n") as f:
    f.write("\n".join(lines[:total]))
    f.write("\n")
