#pragma once
// A text that never shares its characters: every copy and every assignment
// copies them, where a QString would share them and count the sharers.
//
// For texts of values that cross threads whole (the process image, the
// entries of the rings between threads). QString's count is atomic, but a
// shared text is freed wherever its last copy dies, often inside Qt's own
// code (the cell of a page's table), where the thread sanitizer sees the
// free but not the count before it, and takes it for a race with the
// release on the thread that handed the text over. A text of its own on
// each side leaves one access across threads, the reader copying the
// characters, which the hand-over's lock or the ring's index orders.

#include <QString>

#include <utility>

class UnsharedText : public QString {
public:
    UnsharedText() = default;
    UnsharedText(const UnsharedText &other) : QString(ownCopy(other)) {}
    UnsharedText(UnsharedText &&other) noexcept = default;
    UnsharedText(const QString &text) : QString(ownCopy(text)) {}
    UnsharedText(QString &&text) : QString(ownCopy(std::move(text))) {}
    UnsharedText(const char *text) : QString(QString::fromUtf8(text)) {}
    UnsharedText(QLatin1String text) : QString(text) {}

    UnsharedText &operator=(const UnsharedText &other) { return assign(ownCopy(other)); }
    UnsharedText &operator=(UnsharedText &&other) noexcept = default;
    UnsharedText &operator=(const QString &text) { return assign(ownCopy(text)); }
    UnsharedText &operator=(QString &&text) { return assign(ownCopy(std::move(text))); }
    UnsharedText &operator=(const char *text) { return assign(QString::fromUtf8(text)); }
    UnsharedText &operator=(QLatin1String text) { return assign(QString(text)); }

private:
    // `text` with characters no other string holds: itself when it is their
    // only holder, else a copy (a literal's, whose characters are static,
    // included: it keeps no count).
    static QString ownCopy(const QString &text)
    {
        return text.isNull() ? QString() : QString(text.constData(), text.size());
    }
    static QString ownCopy(QString &&text)
    {
        if (text.isDetached())
            return std::move(text);
        return ownCopy(static_cast<const QString &>(text));
    }
    UnsharedText &assign(QString &&owned)
    {
        QString::operator=(std::move(owned));
        return *this;
    }
};
