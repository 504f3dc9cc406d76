// The scenario runner's picture of the client: the PNG holds exactly the
// pixels the headless surface holds.
#include "resources/resources.h"
#include "tests/support/program_session.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Runner, PngHoldsTheClientSurface)
{
    ProgramSession session;  // the same ASCII table on the same device
    session.device().command(IDM_ASCIITABLE);
    session.pump();
    const pm::Surface* surface = pm::inspect::clientSurface(session.client());
    ASSERT_NE(surface, nullptr);

    const std::string script = session.path("ascii.scn");
    const std::string picture = session.path("ascii.png");
    std::ofstream(script) << "start\ncommand 210\npng " << picture << "\n";
    const std::string command = std::string(QUARNIX_BINARY_DIR) + "/quarnix-headless " + script + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, picture.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    ASSERT_EQ(static_cast<int>(image.width), surface->width);
    ASSERT_EQ(static_cast<int>(image.height), surface->height);

    size_t differing = 0;
    size_t dark = 0;
    for (size_t i = 0; i < surface->pixels.size(); ++i) {
        const std::uint32_t pixel = surface->pixels[i];
        const std::uint32_t read = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                                   static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        differing += read != (pixel & 0xFFFFFF);
        dark += read == 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(dark, 0u);  // the table was drawn, not an empty client
}

// Interrupted or terminated in the middle of a script, the runner still
// removes its temporary directory, and ends as the signal ends a process.
TEST(Runner, SignalsLeaveNoTemporaryDirectory)
{
    ProgramSession session;  // only for a directory of this test's own
    const std::string script = session.path("long.scn");
    {
        std::ofstream out(script);
        out << "start\n";
        for (int i = 0; i < 100000; ++i)
            out << "key DOWN\n";
    }
    const std::string runner = std::string(QUARNIX_BINARY_DIR) + "/quarnix-headless";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::filesystem::path temporary = session.path("tmp-" + std::to_string(sig));
        std::filesystem::create_directory(temporary);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("TMPDIR", temporary.c_str(), 1);
            freopen("/dev/null", "w", stdout);
            execl(runner.c_str(), runner.c_str(), script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Signalled once its directory exists, while the script still runs.
        bool made = false;
        for (int i = 0; i < 2000 && !made; ++i) {
            made = !std::filesystem::is_empty(temporary);
            if (!made)
                usleep(5000);
        }
        EXPECT_TRUE(made);
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_TRUE(std::filesystem::is_empty(temporary));
    }
}

}  // namespace
