#include "bus/process_image.h"

#include <QMutex>
#include <QMutexLocker>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

// The hand-over: one writer, whole images, edits posted to the writer. It
// publishes an immutable shared copy: the writer copies its
// image outside the lock and only swaps a pointer under it, and readers copy
// from the shared image outside the lock too. Neither side waits while the
// other copies a few hundred texts. The texts are UnsharedText: each copy
// holds characters of its own, so no thread releases characters that
// another holds, however its copy ends (in Qt's own code too, which the
// thread sanitizer does not see count).

namespace {

// What is handed over each cycle: the image and the id of the last GUI edit
// it includes, so that the GUI can tell which of its edits are still on the
// way to the bus thread.
struct Published {
    ProcessImage image;
    quint64 editsApplied = 0;
};

using Edit = std::function<void(ProcessImage &)>;
using Shared = std::shared_ptr<const Published>;

struct ImageState {
    // Guards `published`, `sequence` and `edits`; held only to swap or copy
    // a pointer or to queue an edit.
    QMutex mutex;
    Shared published = std::make_shared<const Published>();
    quint64 sequence = 0;
    std::vector<std::pair<quint64, Edit>> edits;

    Published bus;            // bus thread only
    Published gui;            // GUI thread only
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

// The newest image and its sequence number.
std::pair<Shared, quint64> newest(ImageState &s)
{
    QMutexLocker lock(&s.mutex);
    return {s.published, s.sequence};
}

} // namespace

ProcessImage &busImage() { return state().bus.image; }

void publishImage()
{
    ImageState &s = state();
    std::vector<std::pair<quint64, Edit>> edits;
    {
        QMutexLocker lock(&s.mutex);
        edits.swap(s.edits);
    }
    for (const auto &edit : edits) {
        edit.second(s.bus.image);
        s.bus.editsApplied = edit.first;
    }
    Shared copy = std::make_shared<const Published>(s.bus);
    {
        QMutexLocker lock(&s.mutex);
        s.published.swap(copy);
        ++s.sequence;
    }
    // `copy` now holds the previous image; it is released outside the lock.
}

bool refreshGuiImage()
{
    ImageState &s = state();
    const auto [shared, sequence] = newest(s);
    if (sequence == s.guiSeen)
        return false;
    Published fresh(*shared);
    std::swap(s.gui, fresh);
    s.guiSeen = sequence;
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

ProcessImage snapshotImage() { return newest(state()).first->image; }

quint64 publishedImageCount()
{
    ImageState &s = state();
    return newest(s).second - s.baseSequence;
}

void postImageEdit(std::function<void(ProcessImage &)> edit)
{
    if (!edit)
        return;
    ImageState &s = state();
    const quint64 id = ++s.lastEditId;
    edit(s.gui.image);
    s.guiPending.emplace_back(id, edit);
    QMutexLocker lock(&s.mutex);
    s.edits.emplace_back(id, std::move(edit));
}

void resetProcessImage()
{
    ImageState &s = state();
    Shared empty = std::make_shared<const Published>();
    {
        QMutexLocker lock(&s.mutex);
        s.published.swap(empty);
        s.edits.clear();
        ++s.sequence;
        s.guiSeen = s.sequence;
        s.baseSequence = s.sequence;
    }
    s.bus = Published{};
    s.gui = Published{};
    s.guiPending.clear();
    s.lastEditId = 0;
}
