#pragma once
// A pseudo-terminal pair for the serial-link doubles. The double keeps the
// master end; the program under test opens slavePath() as its serial device.
// The slave end is also held open here and made raw at once, so nothing is
// echoed or cooked before the program has configured it, and the terminal
// survives the program closing and reopening it.
//
// slavePath() is a link of this double's own to the terminal, removed before
// the terminal closes: the system hands a freed terminal number to the next
// process that asks, so a program still retrying the old name would open
// another test's terminal and read its bytes. The link's name dangles
// instead.
//
// The terminal outlives the program and keeps the settings the program left
// on it; a double that serves one program after another hands it back as
// it was at first once no program holds it (holders, restoreFirstSettings).

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <termios.h>

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { close(); }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Creates the pair with a non-blocking master. False with `error` set
    // (when given) on failure; nothing stays open then.
    bool open(QString *error = nullptr);
    void close();
    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    // The end this double holds open beside the program's: its settings are
    // the terminal's, which the program set.
    int slave() const { return slave_; }
    QString slavePath() const { return slavePath_; }

    // Who holds the slave end open beside this double.
    enum class Holders { Others, NoneButThisDouble, Unknown };
    // This double lets go of its own slave end for a moment (its
    // descriptor's number stays taken) and looks whether the master end
    // sees the hang-up that comes when no slave end is open. Unknown when
    // the system refused a step; the double may then have lost its end.
    Holders holders();
    // Whether the terminal has the settings it had when this double opened
    // it.
    bool hasFirstSettings() const;
    // Gives the terminal back those settings, with nothing waiting in either
    // direction, as a serial line is when its host starts. False when the
    // system refuses.
    bool restoreFirstSettings();

    // Writes all of `bytes` to the master end, waiting at most `timeoutMs`
    // for room. False with `error` set when not everything could be written.
    bool writeAll(const QByteArray &bytes, int timeoutMs, QString *error);
    // Bytes written to the master end that the program has not read yet,
    // those still on their way to the slave end among them; -1 when the
    // terminal cannot tell (never taken for "all read").
    int unreadBytes() const;

private:
    int master_ = -1;
    int slave_ = -1;
    QByteArray devicePath_;
    termios firstSettings_{};
    std::unique_ptr<QTemporaryDir> linkDir_;
    QString slavePath_;
};

// "<what>: <text of errno>", for the doubles' error messages.
QString systemError(const char *what);
