#include "bus/process_image.h"

#include "bus/image_exchange.h"

namespace {

struct ImageState {
    ImageExchange<ProcessImage> exchange;
    ProcessImage bus;
    ProcessImage gui;
    quint64 guiSeen = 0;     // sequence of the image in `gui`
    quint64 baseSequence = 0; // sequence at the last reset
};

// Made on first use and never destroyed: the bus thread runs until the
// process ends and must not meet a destroyed image during exit.
ImageState &state()
{
    static ImageState *const s = new ImageState;
    return *s;
}

} // namespace

ProcessImage &busImage() { return state().bus; }

void publishImage()
{
    ImageState &s = state();
    s.exchange.applyEdits(s.bus);
    s.exchange.publish(s.bus);
}

bool refreshGuiImage()
{
    ImageState &s = state();
    return s.exchange.takeIfNewer(s.gui, s.guiSeen);
}

ProcessImage &guiImage() { return state().gui; }

ProcessImage snapshotImage() { return state().exchange.snapshot(); }

quint64 publishedImageCount()
{
    ImageState &s = state();
    return s.exchange.sequence() - s.baseSequence;
}

void postImageEdit(std::function<void(ProcessImage &)> edit)
{
    if (edit)
        state().exchange.postEdit(std::move(edit));
}

void resetProcessImage()
{
    ImageState &s = state();
    ProcessImage discard;
    s.exchange.applyEdits(discard); // drops edits still pending
    s.exchange.publish(ProcessImage{});
    s.bus = ProcessImage{};
    s.gui = ProcessImage{};
    s.guiSeen = s.exchange.sequence();
    s.baseSequence = s.guiSeen;
}
