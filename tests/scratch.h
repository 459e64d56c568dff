// A scratch folder for a test's files, and what the process tests share.
#ifndef PRIMEPAIRS_TESTS_SCRATCH_H
#define PRIMEPAIRS_TESTS_SCRATCH_H

#include "process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer) || defined(__SANITIZE_THREAD__) ||               \
    __has_feature(thread_sanitizer)
// Nothing can be preloaded before the sanitizer's runtime, whose allocator
// comes first.
inline constexpr bool under_sanitizer = true;
#else
inline constexpr bool under_sanitizer = false;
#endif

// A scratch folder for the test's files, removed with its files afterwards.
class ScratchFolder : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/primepairs-test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        for (const std::string &file : files) {
            (void)std::remove(file.c_str());
        }
        (void)::rmdir(folder.c_str());
    }
    std::string write_file(const std::string &name, const std::string &content)
    {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        files.push_back(path);
        return path;
    }
    static std::string read_file(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs program, whose messages start with name, on each input as its
    // standard input, with standard output failing each way it can: one
    // line names the write error, and the status is 1.
    void expect_write_errors(const std::string &program, const std::string &name,
                             const std::vector<std::string> &inputs)
    {
        for (const OutputFailure &c : output_failures) {
            for (const std::string &input : inputs) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(input.size()) + " bytes");
                RunOptions options;
                options.out = c.out;
                options.ignore_sigpipe = true;
                options.input_file = write_file("input", input);
                const RunResult run = run_program(program, {}, options);
                EXPECT_EQ(run.err, name + ": write error: " + std::strerror(c.error) + "\n");
                EXPECT_EQ(run.status, 1);
            }
        }
    }

    std::string folder;
    std::vector<std::string> files;
};

#endif
