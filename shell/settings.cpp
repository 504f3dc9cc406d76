// The settings file: where the frame was and which font the client used.
//
// Each routine opens the profile, does one thing and closes it again on
// every path. Nothing here shows a message: a settings file that cannot be
// read or written only means the defaults are used next time.
#include "shell/settings.h"

#include "core/layout.h"
#include "core/view_state.h"
#include "resources/resources.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {

constexpr PCSZ KEY_WINPOS = "WINPOS";
constexpr PCSZ KEY_FONT = "FONT";
// The options of the Options menu, "1" while they are on; a setting that
// is off is no entry, so the file of a user who never turns one on holds
// what it always held.
constexpr PCSZ KEY_HEXRUNON = "HEXRUNON";
constexpr PCSZ KEY_CONTROLDOTS = "CONTROLDOTS";
constexpr PCSZ KEY_HIGHCONTRAST = "HIGHCONTRAST";

// Whether a frame placed by these flags and this size shows at least one
// line of text: it is shown and sized, and its client holds one cell across
// and one line down.
bool showsALine(HWND frame, ULONG flags, LONG cx, LONG cy)
{
    ViewState& vs = viewState;
    if ((flags & (SWP_SHOW | SWP_SIZE)) != (SWP_SHOW | SWP_SIZE))
        return false;
    RECTL client{0, 0, cx, cy};
    if (!WinCalcFrameRect(frame, &client, TRUE))
        return false;
    const std::int64_t width = std::int64_t{client.xRight} - client.xLeft;
    const std::int64_t height = std::int64_t{client.yTop} - client.yBottom;
    return width >= vs.charWidth && height >= vs.charHeight + vs.descender;
}

}  // namespace

namespace {

// Whether something called `name` stands in `folder`, whatever it is.
bool standsIn(const std::string& folder, PCSZ name)
{
    struct stat info {};
    return lstat((folder + "/" + name).c_str(), &info) == 0;
}

}  // namespace

// A program run where it was built (its folder holds the build's
// CMakeCache.txt) keeps its settings beside itself, and so does a copy the
// user made portable by leaving a settings file beside it (an empty one
// will do). An installed program never does, even in a folder its user
// may write (an installation in ~/.local, a program run as root): its
// settings are the user's, in the user's settings folder.
void placeSettingsFile(CHAR (&iniPath)[CCHMAXPATH])
{
    const CHAR* nameStart = std::strrchr(iniPath, '/');
    if (!nameStart)
        return;
    const std::string folder = nameStart == iniPath ? "/" : std::string(iniPath, static_cast<std::size_t>(nameStart - iniPath));
    if (standsIn(folder, "CMakeCache.txt") || standsIn(folder, nameStart + 1))
        return;
    CHAR moved[CCHMAXPATH];
    const std::size_t nameLength = std::strlen(nameStart);
    if (!queryUserSettingsFolder(moved, sizeof moved) || std::strlen(moved) + nameLength >= CCHMAXPATH) {
        iniPath[0] = '\0';
        return;
    }
    std::strcat(moved, nameStart);
    std::strcpy(iniPath, moved);
}

BOOL saveWindowPos(PCSZ path, HAB hab, HWND frame)
{
    HINI profile = PrfOpenProfile(hab, path);
    if (profile == NULLHANDLE)
        return FALSE;
    SWP swp;
    BOOL saved = WinQueryWindowPos(frame, &swp) &&
                 PrfWriteProfileData(profile, APP_NAME, KEY_WINPOS, &swp, sizeof swp);
    PrfCloseProfile(profile);
    return saved ? TRUE : FALSE;
}

BOOL restoreWindowPos(PCSZ path, HAB hab, HWND frame)
{
    HINI profile = PrfOpenProfile(hab, path);
    if (profile == NULLHANDLE)
        return FALSE;
    SWP swp;
    ULONG size = sizeof swp;
    // A record of any other size is not ours, and a minimised window is
    // never brought back minimised: the default placement follows instead.
    BOOL usable = PrfQueryProfileData(profile, APP_NAME, KEY_WINPOS, &swp, &size) && size == sizeof swp &&
                  !(swp.fl & SWP_MINIMIZE);
    BOOL moved = FALSE;
    if (usable) {
        LONG x = swp.x;
        LONG y = swp.y;
        LONG cx = swp.cx;
        LONG cy = swp.cy;
        clampFrameToScreen(x, y, cx, cy);
        // A record that would leave the frame hidden or too small for one
        // line (0 x 0 without flags, a negative size) is a bad entry too.
        if (showsALine(frame, swp.fl, cx, cy))
            moved = WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, swp.fl) ? TRUE : FALSE;
    }
    PrfCloseProfile(profile);
    return moved;
}

BOOL saveFontName(PCSZ path, HAB hab, PCSZ text)
{
    HINI profile = PrfOpenProfile(hab, path);
    if (profile == NULLHANDLE)
        return FALSE;
    BOOL saved = PrfWriteProfileString(profile, APP_NAME, KEY_FONT, text);
    PrfCloseProfile(profile);
    return saved ? TRUE : FALSE;
}

BOOL readFontName(PCSZ path, HAB hab, CHAR* buffer, ULONG size)
{
    HINI profile = PrfOpenProfile(hab, path);
    if (profile == NULLHANDLE)
        return FALSE;
    // The count includes the NUL, so an empty text or no entry copies 1 byte.
    ULONG copied = PrfQueryProfileString(profile, APP_NAME, KEY_FONT, "", buffer, size);
    PrfCloseProfile(profile);
    return copied >= 2 ? TRUE : FALSE;
}

namespace {

// Anything but "1" reads as off: an entry of another version, damaged or
// cut, leaves the default.
bool optionOn(HINI profile, PCSZ key)
{
    CHAR value[4] = {};
    PrfQueryProfileString(profile, APP_NAME, key, "", value, sizeof value);
    return std::strcmp(value, "1") == 0;
}

// Only a change is written, and an option turned off takes its entry away.
void writeOption(HINI profile, PCSZ key, BOOL on)
{
    if (optionOn(profile, key) == (on != FALSE))
        return;
    CHAR value[4] = {};
    const bool present = PrfQueryProfileString(profile, APP_NAME, key, "", value, sizeof value) > 1;
    if (on || present)
        PrfWriteProfileString(profile, APP_NAME, key, on ? "1" : nullptr);
}

}  // namespace

void readEditOptions(PCSZ path, HAB hab)
{
    ViewState& vs = viewState;
    HINI profile = PrfOpenProfile(hab, path);
    if (profile == NULLHANDLE)
        return;
    vs.hexRunOn = optionOn(profile, KEY_HEXRUNON) ? TRUE : FALSE;
    vs.controlDots = optionOn(profile, KEY_CONTROLDOTS) ? TRUE : FALSE;
    vs.highContrast = optionOn(profile, KEY_HIGHCONTRAST) ? TRUE : FALSE;
    PrfCloseProfile(profile);
}

BOOL saveEditOptions(PCSZ path, HAB hab)
{
    ViewState& vs = viewState;
    HINI profile = PrfOpenProfile(hab, path);
    if (profile == NULLHANDLE)
        return FALSE;
    writeOption(profile, KEY_HEXRUNON, vs.hexRunOn);
    writeOption(profile, KEY_CONTROLDOTS, vs.controlDots);
    writeOption(profile, KEY_HIGHCONTRAST, vs.highContrast);
    PrfCloseProfile(profile);
    return TRUE;
}

void saveSettings(HWND hwnd)
{
    ViewState& vs = viewState;
    HWND frame = WinQueryWindow(hwnd, QW_PARENT);
    saveWindowPos(vs.iniPath, vs.hab, frame);
    saveFontName(vs.iniPath, vs.hab, vs.fontNameSize);
    saveEditOptions(vs.iniPath, vs.hab);
}
