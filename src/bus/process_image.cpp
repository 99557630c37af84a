#include "bus/process_image.h"

#include "bus/image_exchange.h"

#include <deque>
#include <utility>

namespace {

// What is handed over each cycle: the image and the id of the last GUI edit
// it includes, so that the GUI can tell which of its edits are still on the
// way to the bus thread.
struct Published {
    ProcessImage image;
    quint64 editsApplied = 0;
};

using Edit = std::function<void(ProcessImage &)>;

struct ImageState {
    ImageExchange<Published> exchange;
    Published bus;
    Published gui;
    quint64 guiSeen = 0;      // sequence of the image in `gui`
    quint64 baseSequence = 0; // sequence at the last reset
    // GUI thread only: edits posted and not yet seen in a published image.
    std::deque<std::pair<quint64, Edit>> guiPending;
    quint64 lastEditId = 0;
};

// Made on first use and never destroyed: the bus thread runs until the
// process ends and must not meet a destroyed image during exit.
ImageState &state()
{
    static ImageState *const s = new ImageState;
    return *s;
}

} // namespace

ProcessImage &busImage() { return state().bus.image; }

void publishImage()
{
    ImageState &s = state();
    s.exchange.applyEdits(s.bus);
    s.exchange.publish(s.bus);
}

bool refreshGuiImage()
{
    ImageState &s = state();
    if (!s.exchange.takeIfNewer(s.gui, s.guiSeen))
        return false;
    // An image published before the bus thread took an edit lacks it: apply
    // the edits still on their way again, so the GUI never sees its own
    // change undone for a cycle.
    while (!s.guiPending.empty() && s.guiPending.front().first <= s.gui.editsApplied)
        s.guiPending.pop_front();
    for (const auto &pending : s.guiPending)
        pending.second(s.gui.image);
    return true;
}

ProcessImage &guiImage() { return state().gui.image; }

ProcessImage snapshotImage() { return state().exchange.snapshot().image; }

quint64 publishedImageCount()
{
    ImageState &s = state();
    return s.exchange.sequence() - s.baseSequence;
}

void postImageEdit(std::function<void(ProcessImage &)> edit)
{
    if (!edit)
        return;
    ImageState &s = state();
    const quint64 id = ++s.lastEditId;
    edit(s.gui.image);
    s.guiPending.emplace_back(id, edit);
    s.exchange.postEdit([id, edit](Published &target) {
        edit(target.image);
        target.editsApplied = id;
    });
}

void resetProcessImage()
{
    ImageState &s = state();
    Published discard;
    s.exchange.applyEdits(discard); // drops edits still pending
    s.exchange.publish(Published{});
    s.bus = Published{};
    s.gui = Published{};
    s.guiPending.clear();
    s.lastEditId = 0;
    s.guiSeen = s.exchange.sequence();
    s.baseSequence = s.guiSeen;
}
