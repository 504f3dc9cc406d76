// The clipboard: the program's forms given and promised, rendered only when
// asked, another program's content read through the device, the owner told
// when its content leaves, and the calls' refusals.
#include "tests/support/layer_fixture.h"

#include <cstring>

namespace {

using Forms = pm::HeadlessDevice::ClipboardForms;

class LayerClipboard : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        create(&client);
        octets = WinAddAtom(WinQuerySystemAtomTable(), "application/octet-stream");
        ASSERT_NE(octets, 0);
        trace.clear();
    }

    // A block holding `bytes`, with a NUL after them for text.
    static ULONG_PTR block(const std::string& bytes, bool text)
    {
        BYTE* b = newClipboardBlock(bytes.size() + (text ? 1 : 0));
        std::memcpy(b, bytes.data(), bytes.size());
        if (text)
            b[bytes.size()] = 0;
        return reinterpret_cast<ULONG_PTR>(b);
    }

    // Reads one form with the clipboard open, as a paste does.
    std::optional<std::string> paste(ULONG format)
    {
        EXPECT_TRUE(WinOpenClipbrd(hab));
        const ULONG_PTR data = WinQueryClipbrdData(hab, format);
        std::optional<std::string> bytes;
        if (data) {
            const auto* chars = reinterpret_cast<const char*>(data);
            const std::size_t size = clipboardBlockSize(data);
            bytes = format == CF_TEXT ? std::string(chars, strnlen(chars, size)) : std::string(chars, size);
        }
        EXPECT_TRUE(WinCloseClipbrd(hab));
        return bytes;
    }

    // Promises CF_TEXT and raw bytes, rendered by the client as asked.
    void promiseBoth()
    {
        handler = [this](HWND, ULONG msg, MPARAM mp1, MPARAM) -> std::optional<MRESULT> {
            if (msg == WM_RENDERFMT) {
                const ULONG format = LONGFROMMP(mp1);
                EXPECT_TRUE(WinSetClipbrdData(hab, block(format == CF_TEXT ? "41 00" : std::string("A\0", 2),
                                                         format == CF_TEXT),
                                              format, CFI_POINTER));
            }
            return std::nullopt;
        };
        ASSERT_TRUE(WinOpenClipbrd(hab));
        ASSERT_TRUE(WinEmptyClipbrd(hab));
        ASSERT_TRUE(WinSetClipbrdOwner(hab, client));
        ASSERT_TRUE(WinSetClipbrdData(hab, 0, CF_TEXT, CFI_POINTER));
        ASSERT_TRUE(WinSetClipbrdData(hab, 0, octets, CFI_POINTER));
        ASSERT_TRUE(WinCloseClipbrd(hab));
    }

    std::vector<ULONG> rendered() const
    {
        std::vector<ULONG> formats;
        for (const Received& r : trace)
            if (r.msg == WM_RENDERFMT)
                formats.push_back(r.mp1);
        return formats;
    }

    HWND client = NULLHANDLE;
    ATOM octets = 0;
};

TEST_F(LayerClipboard, GivenFormsReachTheDesktopWhenTheClipboardCloses)
{
    ASSERT_TRUE(WinOpenClipbrd(hab));
    WinEmptyClipbrd(hab);
    WinSetClipbrdData(hab, block("hello\n", true), CF_TEXT, CFI_POINTER);
    WinSetClipbrdData(hab, block(std::string("\0\xFF", 2), false), octets, CFI_POINTER);
    EXPECT_EQ(device.clipboard(), Forms{});  // not before it closes
    ASSERT_TRUE(WinCloseClipbrd(hab));
    EXPECT_EQ(device.clipboard(),
              (Forms{{"text/plain", "hello\n"}, {"application/octet-stream", std::string("\0\xFF", 2)}}));
    // The program reads its own content back.
    EXPECT_EQ(paste(CF_TEXT), "hello\n");
    EXPECT_EQ(paste(octets), std::string("\0\xFF", 2));
    ULONG info = 0;
    EXPECT_TRUE(WinQueryClipbrdFmtInfo(hab, octets, &info));
    EXPECT_EQ(info, CFI_POINTER);
}

// Nothing is made when the forms are promised; each is rendered once, when
// it is first asked for, by this program or another.
TEST_F(LayerClipboard, PromisedFormsAreRenderedOnceWhenAsked)
{
    promiseBoth();
    EXPECT_EQ(rendered(), std::vector<ULONG>{});
    EXPECT_EQ(paste(octets), std::string("A\0", 2));
    EXPECT_EQ(rendered(), std::vector<ULONG>{octets});
    EXPECT_EQ(device.clipboard(), (Forms{{"text/plain", "41 00"}, {"application/octet-stream", std::string("A\0", 2)}}));
    EXPECT_EQ(device.clipboard().size(), 2u);
    EXPECT_EQ(rendered(), (std::vector<ULONG>{octets, CF_TEXT}));
    EXPECT_EQ(WinQueryClipbrdOwner(hab), client);
}

// A promise the owner does not keep gives nothing, and stays a promise; an
// owner that is gone takes its promises with it, and what was given stays.
TEST_F(LayerClipboard, UnkeptPromisesGiveNothing)
{
    ASSERT_TRUE(WinOpenClipbrd(hab));
    WinEmptyClipbrd(hab);
    WinSetClipbrdOwner(hab, client);
    WinSetClipbrdData(hab, 0, CF_TEXT, CFI_POINTER);
    WinSetClipbrdData(hab, block("kept", false), octets, CFI_POINTER);
    WinCloseClipbrd(hab);
    EXPECT_EQ(paste(CF_TEXT), std::nullopt);
    EXPECT_EQ(device.clipboard(), (Forms{{"application/octet-stream", "kept"}}));
    EXPECT_EQ(rendered().size(), 2u);

    WinDestroyWindow(WinQueryWindow(client, QW_PARENT));
    EXPECT_EQ(WinQueryClipbrdOwner(hab), NULLHANDLE);
    EXPECT_FALSE(WinQueryClipbrdFmtInfo(hab, CF_TEXT, nullptr));
    EXPECT_EQ(device.clipboard(), (Forms{{"application/octet-stream", "kept"}}));
}

// Another program's content replaces the program's: its owner is told, and
// what the other program put there is read as the program's own would be.
TEST_F(LayerClipboard, AnotherProgramsContentIsReadThroughTheDevice)
{
    promiseBoth();
    device.setClipboard({{"text/plain", "from \x82lsewhere"}});
    pm::inspect::runUntilIdle(hab);
    EXPECT_EQ(count(WM_DESTROYCLIPBOARD, Sent), 1);
    EXPECT_EQ(WinQueryClipbrdOwner(hab), NULLHANDLE);
    EXPECT_EQ(paste(CF_TEXT), "from \x82lsewhere");
    EXPECT_EQ(paste(octets), std::nullopt);
    EXPECT_TRUE(WinQueryClipbrdFmtInfo(hab, CF_TEXT, nullptr));
    EXPECT_FALSE(WinQueryClipbrdFmtInfo(hab, octets, nullptr));
    EXPECT_EQ(rendered(), std::vector<ULONG>{});

    // Emptied by the program and closed: nothing is left on it.
    ASSERT_TRUE(WinOpenClipbrd(hab));
    WinEmptyClipbrd(hab);
    WinCloseClipbrd(hab);
    EXPECT_EQ(device.clipboard(), Forms{});
    EXPECT_EQ(paste(CF_TEXT), std::nullopt);
}

TEST_F(LayerClipboard, EmptyingTellsTheOwner)
{
    promiseBoth();
    trace.clear();
    ASSERT_TRUE(WinOpenClipbrd(hab));
    ASSERT_TRUE(WinEmptyClipbrd(hab));
    EXPECT_EQ(count(WM_DESTROYCLIPBOARD, Sent), 1);
    EXPECT_EQ(WinQueryClipbrdOwner(hab), NULLHANDLE);
    EXPECT_EQ(WinQueryClipbrdData(hab, CF_TEXT), 0u);
    WinCloseClipbrd(hab);
}

TEST_F(LayerClipboard, CallsOutOfTurnAndForeignDataAreRefused)
{
    const ULONG_PTR text = block("t", true);
    EXPECT_FALSE(WinSetClipbrdData(hab, text, CF_TEXT, CFI_POINTER));
    EXPECT_EQ(lastError(), PMERR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(WinEmptyClipbrd(hab));
    EXPECT_FALSE(WinCloseClipbrd(hab));
    EXPECT_EQ(WinQueryClipbrdData(hab, CF_TEXT), 0u);

    ASSERT_TRUE(WinOpenClipbrd(hab));
    EXPECT_FALSE(WinOpenClipbrd(hab));
    EXPECT_EQ(lastError(), PMERR_CLIPBOARD_BUSY);
    char stack[4] = "abc";
    const struct {
        ULONG_PTR data;
        ULONG format;
        ULONG info;
    } refused[] = {
        {reinterpret_cast<ULONG_PTR>(stack), CF_TEXT, CFI_POINTER},  // no block of the clipboard's
        {block("no NUL", false), CF_TEXT, CFI_POINTER},
        {text, 0xC777, CFI_POINTER},                                 // no such format
        {text, CF_TEXT, 0},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(WinSetClipbrdData(hab, r.data, r.format, r.info));
        EXPECT_EQ(lastError(), PMERR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(WinSetClipbrdData(hab, text, CF_TEXT, CFI_POINTER));
    EXPECT_FALSE(WinSetClipbrdData(hab, text, octets, CFI_POINTER));  // given already
    EXPECT_FALSE(WinSetClipbrdOwner(hab, 0x77));
    WinCloseClipbrd(hab);

    EXPECT_EQ(WinAddAtom(WinQuerySystemAtomTable(), "application/octet-stream"), octets);
    EXPECT_EQ(WinAddAtom(WinQuerySystemAtomTable(), ""), 0);
    EXPECT_EQ(WinAddAtom(0x1234, "x"), 0);
    EXPECT_EQ(lastError(), PMERR_INVALID_ATOM);
}

// The device may keep an offer's renderer after the layer has started
// again: it renders nothing of a run that is over.
TEST_F(LayerClipboard, AnOldOfferRendersNothingOnceTheLayerStartsAgain)
{
    promiseBoth();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    pm::installDevice(&device);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
    EXPECT_EQ(device.clipboard(), Forms{});
}

}  // namespace
