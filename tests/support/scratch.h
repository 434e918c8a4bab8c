// A scratch directory for tests that need real files, removed with the
// test, and the two ways tests write and read those files.
#pragma once

#include <string>

struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void put(const std::string& path, const std::string& bytes, bool append = false);
std::string get(const std::string& path); // the file's bytes; empty when unreadable
