/*
 * Makes and removes a temporary directory for a test, and writes and reads whole files as raw
 * bytes.
 */
#include "scratch.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

TempDir::TempDir()
{
    char tmpl[] = "/tmp/quelt-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    path = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    // The constructor falls back to /tmp itself when mkdtemp fails, and that must not be removed.
    if (path != "/tmp")
        (void)!std::system(("rm -rf '" + path + "'").c_str());
}

void put(const std::string& path, const std::string& bytes, bool append)
{
    std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << bytes;
}

std::string get(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
