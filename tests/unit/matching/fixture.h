// A private temporary directory for the matching tests, with helpers to
// write files byte for byte and to capture what a call prints on stderr.
#pragma once

#include "common/nameset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "tov-match-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Writes bytes to name in the directory and gives the file's path.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f) return path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// Runs f and gives what it wrote on standard error.
template <class F> std::string capture_stderr(F&& f) {
    ::testing::internal::CaptureStderr();
    f();
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}

using Lines = std::vector<std::string>;

// The elements of a list, "(null)" for a null slot.
inline Lines items(const nameset* set) {
    Lines out;
    for (unsigned long i = 0; i < getSizeOfNamesetArray(set); ++i) {
        const char* e = elementAtNamesetArray(i, set);
        out.emplace_back(e ? e : "(null)");
    }
    return out;
}

// The lines joined, each with its LF.
inline std::string join(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}
