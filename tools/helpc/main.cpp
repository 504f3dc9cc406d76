// quarnix-helpc: compiles the help sources into the help library.
//
//   quarnix-helpc OUTPUT SOURCE...
//
// Each problem is one line on standard error, "SOURCE:LINE: what is wrong";
// with any problem the exit code is 1 and no OUTPUT is left behind, so a
// build never goes on with a library that does not match its sources.
#include "tools/helpc/help_source.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

int failBuild(const std::string& output)
{
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: quarnix-helpc OUTPUT SOURCE...\n");
        return 2;
    }
    const std::string output = argv[1];
    std::vector<pm::helpc::SourceFile> sources;
    for (int i = 2; i < argc; ++i) {
        pm::helpc::SourceFile source{argv[i], {}};
        if (!readFile(source.name, source.text)) {
            std::fprintf(stderr, "quarnix-helpc: cannot read %s\n", argv[i]);
            return failBuild(output);
        }
        sources.push_back(std::move(source));
    }

    pm::helpc::CompileResult result = pm::helpc::compileHelpSources(sources);
    for (const std::string& error : result.errors)
        std::fprintf(stderr, "%s\n", error.c_str());
    if (!result.errors.empty()) {
        std::fprintf(stderr, "quarnix-helpc: %zu problem(s) in the help sources; no help library was written\n",
                     result.errors.size());
        return failBuild(output);
    }

    const std::string compiled = pm::formatHelpLibrary(result.library);
    pm::HelpLibraryRead check = pm::parseHelpLibrary(compiled);
    if (!check.library) {
        std::fprintf(stderr, "quarnix-helpc: the compiled library does not read back: %s\n", check.why.c_str());
        return failBuild(output);
    }
    const std::string temporary = output + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << compiled;
        if (!out.flush()) {
            std::fprintf(stderr, "quarnix-helpc: cannot write %s\n", temporary.c_str());
            return failBuild(temporary);
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, output, renamed);
    if (renamed) {
        std::fprintf(stderr, "quarnix-helpc: cannot write %s: %s\n", output.c_str(), renamed.message().c_str());
        return failBuild(temporary);
    }
    return 0;
}
