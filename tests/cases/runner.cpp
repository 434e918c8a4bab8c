// Runs every *.case file of the cases folder and its subfolders through the
// real edit loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command/bind.h"
#include "display/memterm.h"
#include "harness.h"
#include "keys.h"
#include "macro/exec.h"
#include "text/records.h"

namespace fs = std::filesystem;

// One parsed case file: section name to its lines, in file order. A header that appears twice adds
// to the same section.
struct Case {
    std::string name;
    std::map<std::string, std::vector<std::string>> sections;
};

// Lines before the first header are dropped. A file that cannot be opened gives a case with no
// sections.
static Case load_case(const fs::path& path)
{
    Case c;
    c.name = path.stem().string();
    std::ifstream in(path);
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.rfind("--- ", 0) == 0) {
            current = line.substr(4);
            // Indexing creates the entry even when no line follows, so an empty expect section
            // still counts as present and is compared with an empty string.
            c.sections[current];
            continue;
        }
        if (!current.empty())
            c.sections[current].push_back(line);
    }
    return c;
}

// Newlines go between lines, not after the last: "a" and "b" give "a\nb", and no lines give "".
static std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            s += '\n';
        s += lines[i];
    }
    return s;
}

static void run_keys(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (line.rfind("type ", 0) == 0) {
            memterm_keys(line.substr(5));
        } else if (line.rfind("key ", 0) == 0) {
            queue_keys(line.substr(4));
        } else if (!line.empty() && line[0] != '#') {
            // A bad line marks the test failed, but the remaining lines are still queued.
            ADD_FAILURE() << "bad keys line: " << line;
        }
    }
    ed_keys(""); // everything is queued: run the loop over it, as typed ahead
}

// Runs the lines as a startup file would be run.
static void run_startup(const std::vector<std::string>& lines)
{
    // A writable array, because mkstemp replaces the X's in place.
    char path[] = "/tmp/quelt-case-XXXXXX";
    int fd = mkstemp(path);
    // Returns from this helper only; the test body carries on with its keys.
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The inner scope closes the stream, so the text is on disk before dofile reads it.
        std::ofstream out(path);
        for (const std::string& line : lines)
            out << line << '\n';
    }
    dofile(path);
    unlink(path);
}

class CaseTest : public ::testing::TestWithParam<fs::path> {};

TEST_P(CaseTest, Runs)
{
    Case c = load_case(GetParam());
    int rows = 24, cols = 80;
    // A first line of "10 40" gives 10 rows and 40 columns.
    if (c.sections.count("size") && !c.sections["size"].empty())
        std::istringstream(c.sections["size"][0]) >> rows >> cols;
    ed_start(rows, cols);
    if (c.sections.count("text"))
        ed_load(joined(c.sections["text"]));
    if (c.sections.count("startup"))
        run_startup(c.sections["startup"]);
    // With no keys section, indexing yields an empty list and the edit loop still runs once.
    run_keys(c.sections["keys"]);
    if (c.sections.count("expect")) {
        // EXPECT rather than ASSERT, so a mismatch still reaches ed_stop.
        EXPECT_EQ(ed_show(), joined(c.sections["expect"])) << "case " << c.name;
    }
    if (c.sections.count("message")) {
        EXPECT_EQ(ed_message(), joined(c.sections["message"])) << "case " << c.name;
    }
    if (c.sections.count("screen")) {
        EXPECT_TRUE(screen_matches(c.sections["screen"])) << "case " << c.name;
    }
    ed_stop();
}

static std::vector<fs::path> all_cases()
{
    std::vector<fs::path> v;
    // One subfolder per subsystem; cases may also sit at the top.
    for (auto& e : fs::recursive_directory_iterator(CASES_DIR))
        if (e.is_regular_file() && e.path().extension() == ".case")
            v.push_back(e.path());
    // Directory iteration order is unspecified; sorting keeps the test order stable.
    std::sort(v.begin(), v.end());
    return v;
}

static std::string case_name(const ::testing::TestParamInfo<fs::path>& info)
{
    // The subfolder stays in the name, so equal file names in different folders remain distinct:
    // undo/join-2.case becomes undo_join_2. Paths differing only in punctuation would clash, and
    // test names must be unique.
    std::string s = fs::relative(info.param, CASES_DIR).replace_extension().string();
    for (char& ch : s)
        if (!isalnum((unsigned char)ch))
            ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTest, ::testing::ValuesIn(all_cases()), case_name);
// Lets a cases folder without case files pass instead of failing the run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CaseTest);

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
