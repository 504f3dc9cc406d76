// Files dropped on a window (DM_DROP).
//
// The device names the one file dropped; the client gets a DRAGINFO with
// one item that names it by its folder and its name, as strings reached
// through handles. The record and its strings live until the receiver frees
// them, or until the layer is terminated.
#include "layer/layer.h"

namespace pm::layer {

namespace {

HSTR addString(std::string text)
{
    LayerState& st = layerState();
    const HSTR hstr = st.nextString++;
    st.strings[hstr] = std::move(text);
    return hstr;
}

Drop* findDrop(PDRAGINFO info)
{
    for (auto& drop : layerState().drops) {
        if (&drop->info == info)
            return drop.get();
    }
    setError(PMERR_INVALID_PARAMETER, "no such drop record");
    return nullptr;
}

const std::string* findString(HSTR hstr)
{
    const std::string* text = entryOf(layerState().strings, hstr);
    if (!text)
        setError(PMERR_INVALID_PARAMETER, "no such string handle");
    return text;
}

}  // namespace

PDRAGINFO makeFileDrop(const std::string& path)
{
    const std::size_t separator = path.rfind('/');
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    auto drop = std::make_unique<Drop>();
    drop->info.cbDraginfo = sizeof(DRAGINFO);
    drop->info.cbDragitem = sizeof(DRAGITEM);
    drop->info.cditem = 1;
    drop->item.hstrContainerName = addString(path.substr(0, nameStart));
    drop->item.hstrSourceName = addString(path.substr(nameStart));
    PDRAGINFO info = &drop->info;
    layerState().drops.push_back(std::move(drop));
    return info;
}

}  // namespace pm::layer

using namespace pm;
using namespace pm::layer;

BOOL DrgAccessDraginfo(PDRAGINFO info) { return findDrop(info) ? TRUE : FALSE; }

ULONG DrgQueryDragitemCount(PDRAGINFO info)
{
    const Drop* drop = findDrop(info);
    return drop ? drop->info.cditem : 0;
}

PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO info, ULONG index)
{
    Drop* drop = findDrop(info);
    if (!drop)
        return nullptr;
    if (index >= drop->info.cditem) {
        setError(PMERR_INVALID_PARAMETER, "no such item in the drop");
        return nullptr;
    }
    return &drop->item;
}

ULONG DrgQueryStrNameLen(HSTR hstr)
{
    const std::string* text = findString(hstr);
    return text ? static_cast<ULONG>(text->size()) : 0;
}

ULONG DrgQueryStrName(HSTR hstr, ULONG bytes, PSZ buffer)
{
    const std::string* text = findString(hstr);
    if (!text)
        return 0;
    const LONG size = static_cast<LONG>(std::min<ULONG>(bytes, 0x7FFFFFFF));
    return static_cast<ULONG>(copyText(*text, size, buffer));
}

BOOL DrgFreeDraginfo(PDRAGINFO info)
{
    Drop* drop = findDrop(info);
    if (!drop)
        return FALSE;
    LayerState& st = layerState();
    st.strings.erase(drop->item.hstrContainerName);
    st.strings.erase(drop->item.hstrSourceName);
    std::erase_if(st.drops, [&](const std::unique_ptr<Drop>& d) { return d.get() == drop; });
    return TRUE;
}
