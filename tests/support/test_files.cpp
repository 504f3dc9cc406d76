/*
 * Gives a test process one temporary directory, made by a function-local static and removed by its
 * destructor, and reads and writes whole files as bytes.
 */
#include "tests/support/test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace {

// Removes the directory when the test process ends.
struct TestDirectory {
    std::string path;
    TestDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarnix-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern holds the real path
        // afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a directory for test files");
        path = pattern;
    }
    ~TestDirectory()
    {
        // The overload taking an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& testDirectory()
{
    static TestDirectory directory;
    return directory.path;
}

void writeFileAt(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this covers it too.
    if (!out)
        throw std::runtime_error("cannot write test file " + path);
}

std::string writeTestFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = testDirectory() + "/" + name;
    writeFileAt(path, bytes);
    return path;
}

Bytes readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readFileText(const std::string& path)
{
    const Bytes bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}
