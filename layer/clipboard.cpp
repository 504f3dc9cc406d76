// The clipboard and the system atom table.
//
// The program's content is a set of forms, each a block the clipboard owns
// or only promised. Closing the clipboard after a change offers the forms to
// the device, which puts them on the desktop's clipboard and asks for a
// form's bytes only when another program (or this one) reads it; a promised
// form is then rendered by the clipboard's owner (WM_RENDERFMT). So copying
// a gigabyte costs nothing until a paste, and then only the form pasted.
// Reading another program's content goes through the device, into blocks
// kept until the clipboard closes.
//
// Index:
//   1. blocks, formats and their MIME types
//   2. rendering and offering the program's content
//   3. what other areas of the layer tell the clipboard
//   4. the calls: atoms, opening and closing, writing, reading
#include "layer/layer.h"

#include <atomic>
#include <cstring>
#include <new>

namespace pm::layer {

namespace {

// ---------------------------------------------------------------------------
// 1. Blocks, formats and their MIME types
// ---------------------------------------------------------------------------

constexpr const char* TEXT_TYPE = "text/plain";

Clipboard& clipboard() { return layerState().clipboard; }

BYTE* makeBlock(std::size_t size)
{
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[std::max<std::size_t>(size, 1)]);
    if (!bytes)
        return nullptr;
    BYTE* block = bytes.get();
    clipboard().blocks[block] = {std::move(bytes), nullptr, size};
    return block;
}

// A block of the bytes `kept` holds, with the NUL after them when
// `withNul`; null when there is no memory for it.
BYTE* keepBlock(std::string kept, bool withNul)
{
    try {
        // Held through a pointer, so that the bytes stay where they are
        // (a short string keeps them inside itself).
        auto held = std::make_unique<std::string>(std::move(kept));
        auto* block = reinterpret_cast<BYTE*>(held->data());
        const std::size_t size = held->size() + (withNul ? 1 : 0);
        clipboard().blocks[block] = {nullptr, std::move(held), size};
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void dropBlock(const BYTE* block)
{
    if (block)
        clipboard().blocks.erase(block);
}

bool inUse(const BYTE* block)
{
    const Clipboard& c = clipboard();
    for (const auto& [format, form] : c.forms)
        if (form.block == block)
            return true;
    for (const auto& [format, borrowed] : c.borrowed)
        if (borrowed == block)
            return true;
    return false;
}

void dropForms()
{
    Clipboard& c = clipboard();
    for (const auto& [format, form] : c.forms)
        dropBlock(form.block);
    c.forms.clear();
}

void dropBorrowed()
{
    Clipboard& c = clipboard();
    for (const auto& [format, block] : c.borrowed)
        dropBlock(block);
    c.borrowed.clear();
}

std::optional<std::string> typeOf(ULONG format)
{
    if (format == CF_TEXT)
        return TEXT_TYPE;
    const auto& atoms = layerState().atoms;
    if (format >= FIRST_ATOM && format - FIRST_ATOM < atoms.size())
        return atoms[format - FIRST_ATOM];
    return std::nullopt;
}

std::optional<ULONG> formatOf(const std::string& type)
{
    if (type == TEXT_TYPE)
        return CF_TEXT;
    const auto& atoms = layerState().atoms;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (atoms[i] == type)
            return static_cast<ULONG>(FIRST_ATOM + i);
    return std::nullopt;
}

// The bytes a form stands for: text up to its NUL, any other form whole.
std::string_view bytesOf(ULONG format, const BYTE* block)
{
    const std::size_t size = clipboard().blocks.at(block).size;
    const auto* chars = reinterpret_cast<const char*>(block);
    return format == CF_TEXT ? std::string_view(chars, strnlen(chars, size)) : std::string_view(chars, size);
}

// ---------------------------------------------------------------------------
// 2. Rendering and offering the program's content
// ---------------------------------------------------------------------------

// A form's block, asking the owner for a promised one; null when the owner
// does not give it.
const BYTE* formBlock(ULONG format)
{
    Clipboard& c = clipboard();
    auto form = c.forms.find(format);
    if (form == c.forms.end())
        return nullptr;
    if (form->second.promised && c.owner != NULLHANDLE) {
        ++c.rendering;
        WinSendMsg(c.owner, WM_RENDERFMT, MPFROMLONG(format), nullptr);
        --clipboard().rendering;
        form = clipboard().forms.find(format);
        if (form == clipboard().forms.end())
            return nullptr;
    }
    return form->second.block;
}

// Offers are counted over the whole process, so that a renderer a device
// still holds after WinTerminate never renders the next run's content.
std::atomic<unsigned long> offers{0};

void offerForms()
{
    Clipboard& c = clipboard();
    c.generation = ++offers;
    ClipboardOffer offer;
    for (const auto& [format, form] : c.forms)
        if (std::optional<std::string> type = typeOf(format))
            offer.types.push_back(*type);
    const unsigned long generation = c.generation;
    offer.render = [generation](const std::string& type) -> std::optional<std::string_view> {
        const Clipboard& now = clipboard();
        const std::optional<ULONG> format = formatOf(type);
        if (now.generation != generation || !now.ours || !format)
            return std::nullopt;
        const BYTE* block = formBlock(*format);
        if (!block)
            return std::nullopt;
        return bytesOf(*format, block);
    };
    c.ours = true;
    device().offerClipboard(offer);
}

// The program's content leaves the clipboard: its owner hears of it.
void contentGone()
{
    Clipboard& c = clipboard();
    const HWND owner = c.owner;
    c.owner = NULLHANDLE;
    c.ours = false;
    c.generation = ++offers;
    dropForms();
    if (owner != NULLHANDLE)
        WinSendMsg(owner, WM_DESTROYCLIPBOARD, nullptr, nullptr);
}

bool needOpen()
{
    if (clipboard().open)
        return true;
    setError(PMERR_CLIPBOARD_NOT_OPEN, "the clipboard is not open");
    return false;
}

// Whether what the program reads is its own content (on the clipboard, or
// being put there) rather than another program's.
bool readsOwn()
{
    const Clipboard& c = clipboard();
    return c.ours || c.changed;
}

}  // namespace

// ---------------------------------------------------------------------------
// 3. What other areas of the layer tell the clipboard
// ---------------------------------------------------------------------------

void clipboardTaken()
{
    const Clipboard& c = clipboard();
    // Content being put there now replaces the other program's when the
    // clipboard closes.
    if (!c.ours || (c.open && c.changed))
        return;
    contentGone();
}

void clipboardOwnerGone(HWND hwnd)
{
    Clipboard& c = clipboard();
    if (c.owner != hwnd)
        return;
    c.owner = NULLHANDLE;
    const std::size_t before = c.forms.size();
    std::erase_if(c.forms, [](const auto& entry) { return entry.second.promised; });
    if (c.ours && c.forms.size() != before && !c.open)
        offerForms();
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

// ---------------------------------------------------------------------------
// 4. The calls
// ---------------------------------------------------------------------------

BYTE* newClipboardBlock(std::size_t size)
{
    BYTE* block = makeBlock(size);
    if (!block)
        setError(PMERR_NO_MEMORY, "no memory for a clipboard block of that size");
    return block;
}

std::size_t clipboardBlockSize(ULONG_PTR data)
{
    const auto& blocks = clipboard().blocks;
    auto found = blocks.find(reinterpret_cast<const BYTE*>(data));
    return found == blocks.end() ? 0 : found->second.size;
}

void freeClipboardBlock(BYTE* block)
{
    if (!inUse(block))
        dropBlock(block);
}

HATOMTBL WinQuerySystemAtomTable() { return SYSTEM_ATOM_TABLE; }

ATOM WinAddAtom(HATOMTBL table, PCSZ name)
{
    if (table != SYSTEM_ATOM_TABLE || !name || !*name) {
        setError(PMERR_INVALID_ATOM, "an atom needs a name and the system atom table");
        return 0;
    }
    auto& atoms = layerState().atoms;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (atoms[i] == name)
            return static_cast<ATOM>(FIRST_ATOM + i);
    if (atoms.size() >= 0x10000u - FIRST_ATOM) {
        setError(PMERR_INVALID_ATOM, "the atom table is full");
        return 0;
    }
    atoms.emplace_back(name);
    return static_cast<ATOM>(FIRST_ATOM + atoms.size() - 1);
}

BOOL WinOpenClipbrd(HAB hab)
{
    (void)hab;
    Clipboard& c = clipboard();
    if (c.open) {
        setError(PMERR_CLIPBOARD_BUSY, "the clipboard is open already");
        return FALSE;
    }
    c.open = true;
    c.changed = false;
    return TRUE;
}

BOOL WinCloseClipbrd(HAB hab)
{
    (void)hab;
    if (!needOpen())
        return FALSE;
    Clipboard& c = clipboard();
    c.open = false;
    dropBorrowed();
    if (c.changed) {
        c.changed = false;
        offerForms();
    }
    return TRUE;
}

BOOL WinEmptyClipbrd(HAB hab)
{
    (void)hab;
    if (!needOpen())
        return FALSE;
    Clipboard& c = clipboard();
    dropBorrowed();
    if (c.ours || !c.forms.empty() || c.owner != NULLHANDLE)
        contentGone();
    clipboard().changed = true;
    return TRUE;
}

BOOL WinSetClipbrdOwner(HAB hab, HWND owner)
{
    (void)hab;
    if (!needOpen())
        return FALSE;
    if (owner != NULLHANDLE && !findWindow(owner)) {
        setError(PMERR_INVALID_HWND, "the clipboard's owner does not exist");
        return FALSE;
    }
    clipboard().owner = owner;
    return TRUE;
}

HWND WinQueryClipbrdOwner(HAB hab)
{
    (void)hab;
    return clipboard().owner;
}

BOOL WinSetClipbrdData(HAB hab, ULONG_PTR data, ULONG format, ULONG formatInfo)
{
    (void)hab;
    Clipboard& c = clipboard();
    // The owner answers WM_RENDERFMT while the reader holds the clipboard
    // open, or while the device asks for a form.
    const bool rendering = c.rendering > 0;
    if (!rendering && !needOpen())
        return FALSE;
    auto* block = reinterpret_cast<BYTE*>(data);
    if (!typeOf(format) || !(formatInfo & CFI_POINTER)) {
        setError(PMERR_INVALID_PARAMETER, "the clipboard takes CF_TEXT and registered formats, as CFI_POINTER");
        return FALSE;
    }
    if (block && (!c.blocks.contains(block) || inUse(block))) {
        setError(PMERR_INVALID_PARAMETER, "clipboard data is a block of newClipboardBlock not yet given");
        return FALSE;
    }
    if (block && format == CF_TEXT && bytesOf(CF_TEXT, block).size() == c.blocks.at(block).size) {
        setError(PMERR_INVALID_PARAMETER, "CF_TEXT ends with a NUL inside its block");
        return FALSE;
    }
    if (rendering && (!block || !c.forms.contains(format))) {
        setError(PMERR_INVALID_PARAMETER, "a form rendered is one promised, with its data");
        return FALSE;
    }
    ClipboardForm& form = c.forms[format];
    dropBlock(form.block);
    form = {block, block == nullptr};
    if (!rendering)
        c.changed = true;
    return TRUE;
}

ULONG_PTR WinQueryClipbrdData(HAB hab, ULONG format)
{
    (void)hab;
    if (!needOpen())
        return 0;
    const std::optional<std::string> type = typeOf(format);
    if (!type)
        return 0;
    if (readsOwn())
        return reinterpret_cast<ULONG_PTR>(formBlock(format));
    Clipboard& c = clipboard();
    if (auto borrowed = c.borrowed.find(format); borrowed != c.borrowed.end())
        return reinterpret_cast<ULONG_PTR>(borrowed->second);
    std::optional<std::string> bytes = device().clipboardData(*type);
    if (!bytes)
        return 0;
    // The device's bytes are the block, not a copy of them: a form of a
    // gigabyte would hold the window for another copy. Text keeps the NUL
    // after it that a string has, as the program's own CF_TEXT does.
    BYTE* block = keepBlock(std::move(*bytes), format == CF_TEXT);
    if (!block) {
        setError(PMERR_NO_MEMORY, "no memory for what the clipboard holds");
        return 0;
    }
    clipboard().borrowed[format] = block;
    return reinterpret_cast<ULONG_PTR>(block);
}

BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG format, ULONG* formatInfo)
{
    (void)hab;
    const std::optional<std::string> type = typeOf(format);
    bool held = false;
    if (type && readsOwn()) {
        held = clipboard().forms.contains(format);
    } else if (type) {
        const std::vector<std::string> types = device().clipboardTypes();
        held = std::find(types.begin(), types.end(), *type) != types.end();
    }
    if (formatInfo)
        *formatInfo = held ? CFI_POINTER : 0;
    return held ? TRUE : FALSE;
}
