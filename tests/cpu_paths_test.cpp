// The CPU paths by name: the table, PRIMEPAIRS_CPU in the library, and the
// programs' answer to a name this machine has no path of.  The whole suite
// runs once for each path the build has, PRIMEPAIRS_CPU set to it; on a
// machine without that path, every test of that run is skipped.
#include "cpu_paths.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using primepairs_detail::cpu_path_table;
using primepairs_detail::CpuPaths;

const char *forced_name()
{
    const char *name = std::getenv(primepairs_detail::cpu_variable);
    return name != nullptr && *name != '\0' ? name : nullptr;
}

class ForcedPath : public ::testing::Environment {
  public:
    void SetUp() override
    {
        const char *name = forced_name();
        if (name != nullptr && primepairs_detail::cpu_paths_named(name) == nullptr) {
            // In the words CTest takes for a skipped test: the run's tests
            // are never started.
            std::printf("[  SKIPPED ] this machine has no CPU path %s\n", name);
            GTEST_SKIP() << "this machine has no CPU path " << name;
        }
        std::printf("[ cpu path ] %s\n", primepairs_detail::cpu_paths().name);
    }
};

const ::testing::Environment *const forced_path = ::testing::AddGlobalTestEnvironment(new ForcedPath);

// The paths this machine has, by name.
std::vector<std::string> names_here()
{
    std::vector<std::string> names;
    for (const CpuPaths &row : cpu_path_table()) {
        if (row.cpu_has()) {
            names.emplace_back(row.name);
        }
    }
    return names;
}

TEST(CpuPaths, EachNameFindsItsOwnRow)
{
    std::set<std::string> seen;
    ASSERT_FALSE(cpu_path_table().empty());
    EXPECT_STREQ(cpu_path_table().front().name, "plain");
    for (const CpuPaths &row : cpu_path_table()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(seen.insert(row.name).second) << "named twice";
        EXPECT_EQ(primepairs_detail::cpu_paths_named(row.name), row.cpu_has() ? &row : nullptr);
        EXPECT_EQ(&primepairs_detail::cpu_paths_for(row.set),
                  row.cpu_has() ? &row
                                : &primepairs_detail::cpu_paths_for(primepairs_detail::widest_instruction_set()));
    }
    for (const char *name : {"", "AVX2", "avx", "avx5120", "plain ", "neon"}) {
        EXPECT_EQ(primepairs_detail::cpu_paths_named(name), nullptr) << "'" << name << "'";
    }
}

// A CPU with a path has the narrower ones of its kind before it in the
// table: the widest is the last it has.
TEST(CpuPaths, TheWidestIsTheLastThisMachineHas)
{
    const CpuPaths *last = nullptr;
    for (const CpuPaths &row : cpu_path_table()) {
        if (row.cpu_has()) {
            last = &row;
        }
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(primepairs_detail::widest_instruction_set(), last->set);
}

TEST(CpuPaths, TheLibraryTakesThePathTheVariableNames)
{
    const char *name = forced_name();
    const CpuPaths &taken = primepairs_detail::cpu_paths();
    if (name == nullptr) {
        EXPECT_EQ(taken.set, primepairs_detail::widest_instruction_set());
    } else {
        EXPECT_STREQ(taken.name, name);
    }
    // Asked again, the same row.
    EXPECT_EQ(&primepairs_detail::cpu_paths(), &taken);
}

std::string joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const std::string &name : names) {
        out += (out.empty() ? "" : ", ") + name;
    }
    return out;
}

// A name the machine has no path of stops the stream programs before they
// read anything; an empty one is no name.  Each path the machine has makes
// the same output.
TEST(CpuPathsCli, TheProgramsRefuseANameThisMachineLacks)
{
    const std::string encoded = "728 1768 1995 1365 \n";
    for (const auto &[program, name, args, input, output] :
         {std::tuple{PRIMEPAIRS_ENCODE_PROGRAM, "primepairs-encode", std::vector<std::string>{"--seed=1"}, "hi\n",
                     encoded},
          std::tuple{PRIMEPAIRS_DECODE_PROGRAM, "primepairs-decode", std::vector<std::string>{}, encoded.c_str(),
                     std::string("hi\n")}}) {
        SCOPED_TRACE(name);
        RunOptions options;
        options.input_text = input;
        for (const char *wrong : {"avx", "AVX2", "neon", "plain,avx2"}) {
            if (!std::string(PRIMEPAIRS_EMULATOR).empty() && std::strchr(wrong, ',') != nullptr) {
                continue; // qemu's -E takes a comma for the start of another variable
            }
            options.environment = {std::string("PRIMEPAIRS_CPU=") + wrong};
            const RunResult run = run_program(program, args, options);
            EXPECT_EQ(run.status, 2) << wrong;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, std::string(name) + ": PRIMEPAIRS_CPU=" + wrong + ": not a CPU path this machine has (" +
                                   joined(names_here()) + ")\n");
        }
        std::vector<std::string> settings = names_here();
        settings.emplace_back("");
        for (const std::string &setting : settings) {
            options.environment = {"PRIMEPAIRS_CPU=" + setting};
            const RunResult run = run_program(program, args, options);
            EXPECT_EQ(run.status, 0) << "'" << setting << "'";
            EXPECT_EQ(run.out, output) << "'" << setting << "'";
            EXPECT_EQ(run.err, "") << "'" << setting << "'";
        }
    }
}

} // namespace
