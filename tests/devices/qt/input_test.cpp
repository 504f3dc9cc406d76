// What the real window hands the program: Qt's key events as WM_CHAR fields,
// the program's code page 850 texts as Unicode for Qt's boxes, and the
// paths of dropped files and of the file dialogs as their bytes.
#include "devices/qt/codepage.h"
#include "devices/qt/file_names.h"
#include "devices/qt/keys.h"

#include <QFile>
#include <QKeyEvent>

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using pm::qt::fromProgramText;
using pm::qt::translateKey;

// Byte for byte against the C library's own code page 850 converter.
TEST(QtCodePage, EveryByteOfCodePage850MatchesIconv)
{
    iconv_t converter = iconv_open("UTF-32LE", "CP850");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP850 converter";
    for (int byte = 1; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char32_t out = 0;
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(&out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << byte;
        const QList<uint> ours = fromProgramText(std::string(1, in)).toUcs4();
        ASSERT_EQ(ours.size(), 1) << byte;
        EXPECT_EQ(ours.front(), static_cast<uint>(out)) << "byte 0x" << std::hex << byte;
    }
    iconv_close(converter);
}

TEST(QtCodePage, ProgramTextAndOutsideUtf8)
{
    // The program's German text: a lone 0x84 is "ä", newlines stay.
    EXPECT_EQ(fromProgramText("  Datei \x84ndern?\nJa"), QString::fromUtf8("  Datei \xC3\xA4ndern?\nJa"));
    // A file name from the command line arrives as UTF-8 and is shown as such.
    EXPECT_EQ(fromProgramText("  saved  /tmp/\xC3\xA4.bin"), QString::fromUtf8("  saved  /tmp/\xC3\xA4.bin"));
}

constexpr quint32 kScanA = 38;  // the X key code of A: kernel code 30 plus 8

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;  // UTF-8
    USHORT fs;         // without KC_SCANCODE, which every case carries
    USHORT vk;
    USHORT ch;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class QtKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(QtKeys, PressBecomesWmCharFields)
{
    const KeyCase& c = GetParam();
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, kScanA, 0, 0, QString::fromUtf8(c.text));
    std::optional<pm::InputEvent> key = translateKey(event, false, 7);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->kind, pm::InputEvent::Kind::Key);
    EXPECT_EQ(key->frame, 7u);
    EXPECT_EQ(key->fs, c.fs | KC_SCANCODE);
    EXPECT_EQ(key->vk, c.vk);
    EXPECT_EQ(key->ch, c.ch);
    EXPECT_EQ(key->scan, 30);
    EXPECT_EQ(key->repeat, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QtKeys,
    testing::Values(
        KeyCase{"letter", Qt::Key_A, Qt::NoModifier, "a", KC_CHAR, 0, 'a'},
        KeyCase{"umlautInCodePage437", Qt::Key_Adiaeresis, Qt::NoModifier, "\xC3\xA4", KC_CHAR, 0, 0x84},
        KeyCase{"smileyGlyph", Qt::Key_unknown, Qt::NoModifier, "\xE2\x98\xBA", KC_CHAR, 0, 0x01},
        KeyCase{"euroHasNoByte", Qt::Key_unknown, Qt::NoModifier, "\xE2\x82\xAC", 0, 0, 0},
        KeyCase{"shiftedDigit", Qt::Key_Exclam, Qt::ShiftModifier, "!", KC_CHAR | KC_SHIFT, 0, '!'},
        KeyCase{"ctrlLetterIsItsControlByte", Qt::Key_A, Qt::ControlModifier, "\x01", KC_CHAR | KC_CTRL, 0, 0x01},
        KeyCase{"ctrlShiftLetter", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1A",
                KC_CHAR | KC_CTRL | KC_SHIFT, 0, 0x1A},
        KeyCase{"ctrlAltLetterTypesNothing", Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "", KC_CTRL | KC_ALT,
                0, 0},
        KeyCase{"altLetter", Qt::Key_X, Qt::AltModifier, "x", KC_CHAR | KC_ALT, 0, 'x'},
        KeyCase{"newline", Qt::Key_Return, Qt::NoModifier, "\r", KC_VIRTUALKEY | KC_CHAR, VK_NEWLINE, 0x0D},
        KeyCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, "\r", KC_VIRTUALKEY | KC_CHAR, VK_ENTER, 0x0D},
        KeyCase{"backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", KC_VIRTUALKEY | KC_CHAR, VK_BACKSPACE, 0x08},
        KeyCase{"tab", Qt::Key_Tab, Qt::NoModifier, "\t", KC_VIRTUALKEY | KC_CHAR, VK_TAB, 0x09},
        KeyCase{"backtab", Qt::Key_Backtab, Qt::ShiftModifier, "", KC_VIRTUALKEY | KC_SHIFT, VK_BACKTAB, 0},
        KeyCase{"space", Qt::Key_Space, Qt::NoModifier, " ", KC_VIRTUALKEY | KC_CHAR, VK_SPACE, 0x20},
        KeyCase{"escapeIsNoCharacter", Qt::Key_Escape, Qt::NoModifier, "\x1B", KC_VIRTUALKEY, VK_ESC, 0},
        KeyCase{"deleteIsNoCharacter", Qt::Key_Delete, Qt::NoModifier, "\x7F", KC_VIRTUALKEY, VK_DELETE, 0},
        KeyCase{"ctrlEnd", Qt::Key_End, Qt::ControlModifier, "", KC_VIRTUALKEY | KC_CTRL, VK_END, 0},
        KeyCase{"pageDown", Qt::Key_PageDown, Qt::NoModifier, "", KC_VIRTUALKEY, VK_PAGEDOWN, 0},
        KeyCase{"f2", Qt::Key_F2, Qt::NoModifier, "", KC_VIRTUALKEY, VK_F2, 0},
        KeyCase{"f12", Qt::Key_F12, Qt::NoModifier, "", KC_VIRTUALKEY, VK_F12, 0},
        // X reports the state before the press; Qt adds the Shift key's own bit.
        KeyCase{"shiftKey", Qt::Key_Shift, Qt::NoModifier, "", KC_VIRTUALKEY | KC_SHIFT, VK_SHIFT, 0}),
    [](const testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST(QtKeyTransitions, ReleaseAutorepeatAndCount)
{
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, kScanA, 0, 0, QString());
    auto up = translateKey(release, true, 1);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->fs, KC_VIRTUALKEY | KC_SCANCODE | KC_KEYUP | KC_PREVDOWN);
    EXPECT_EQ(up->vk, VK_RIGHT);

    // A held key repeats its press; the releases Qt puts between are not keys.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, kScanA, 0, 0, QString(), true, 3);
    auto down = translateKey(repeated, false, 1);
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->fs, KC_VIRTUALKEY | KC_SCANCODE | KC_PREVDOWN);
    EXPECT_EQ(down->repeat, 3);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, kScanA, 0, 0, QString(), true);
    EXPECT_FALSE(translateKey(repeatRelease, true, 1).has_value());

    // A key with nothing to tell (no virtual key, no character, no scan code).
    QKeyEvent empty(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, 0, 0, 0, QString());
    EXPECT_FALSE(translateKey(empty, false, 1).has_value());
}

// A dropped file's path is the bytes its address escapes, whatever they
// are; an address of anything but a file on this machine is none.
TEST(QtFileNames, DroppedAddressesGiveTheBytesTheyEscape)
{
    struct Case {
        const char* address;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///data/bad%FF%FEname.bin", "/data/bad\xFF\xFEname.bin"},
        {"file:///data/na%FFmes/%C3%A4%20b.bin", "/data/na\xFFmes/\xC3\xA4 b.bin"},
        {"file://localhost/data/a.bin", "/data/a.bin"},
        {"file://elsewhere/data/a.bin", std::nullopt},
        {"http://example.org/a.bin", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pm::qt::localFileBytes(QUrl::fromEncoded(c.address)), c.path) << c.address;
}

// Qt shows a name that is not UTF-8 with U+FFFD, whose own bytes name
// another file: the path the dialog was offered comes back as its bytes.
TEST(QtFileNames, TheOfferedPathComesBackAsItsBytes)
{
    const std::string offered = "/data/na\xFFmes/bad\xFF\xFEname.bin";
    const QString shown = pm::qt::displayPath(offered);
    EXPECT_NE(QFile::encodeName(shown).toStdString(), offered);
    EXPECT_EQ(pm::qt::chosenPathBytes(shown, offered), offered);
    EXPECT_EQ(pm::qt::chosenPathBytes(QStringLiteral("/data/\u00e4.bin"), offered), "/data/\xC3\xA4.bin");
}

}  // namespace
