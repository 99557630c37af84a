// Changes one of the two access codes of the password pad.
//
//   ddu_access_codes [--root <tree>] --set first|second
//
// The new code is read from standard input, never from the command line
// (where other users and the shell history would see it). On a terminal
// the typing is not echoed and the code is asked for twice; otherwise the
// first line of the input is the code. A code has 4 to 12 digits. The file
// written (access_codes in the codes' own folder, /home/qen/file/access/,
// made when missing; a file an older program kept in the fault folder is
// moved there first) holds a salted key derived from the code, not the
// digits; the display reads it at the next check, without a restart.
//
// Without --root the tool works on the unit's own file tree (or on DDU_ROOT
// when that is set).

#include "shell/access_codes.h"

#include "platform/paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

// Reads one line from standard input; false at the end of the input.
bool readLine(std::string *line)
{
    line->clear();
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF) {
        if (c == '\n')
            return true;
        if (c != '\r')
            line->push_back(char(c));
        if (line->size() > 256)
            return false; // no code is this long
    }
    return !line->empty();
}

// Reads the code from a terminal without echo.
bool readHidden(const char *prompt, std::string *line)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        std::perror("ddu_access_codes: tcgetattr");
        return false;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        std::perror("ddu_access_codes: tcsetattr");
        return false;
    }
    const bool ok = readLine(line);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) != 0)
        std::perror("ddu_access_codes: tcsetattr");
    std::fputc('\n', stderr);
    return ok;
}

void wipe(std::string *s)
{
    if (!s->empty())
        std::memset(&(*s)[0], 0, s->size());
    s->clear();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Changes an access code of the password pad. The new code (4 to 12 digits) is read from standard input."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("File tree (default: the unit's own)."),
                                        QStringLiteral("tree"));
    const QCommandLineOption setOption(QStringLiteral("set"), QStringLiteral("The code to change: first or second."),
                                       QStringLiteral("code"));
    parser.addOptions({rootOption, setOption});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "ddu_access_codes: the code is read from standard input, not from the command line\n");
        return 2;
    }
    const access_codes::Code code = access_codes::codeFromName(parser.value(setOption));
    if (code == access_codes::Code::None) {
        std::fprintf(stderr, "ddu_access_codes: --set first or --set second is required\n");
        return 2;
    }
    if (parser.isSet(rootOption))
        platform::setRootOverride(parser.value(rootOption));
    else
        platform::makeRootAbsolute();

    std::string entered;
    if (isatty(STDIN_FILENO)) {
        std::string again;
        if (!readHidden("New code: ", &entered) || !readHidden("New code again: ", &again)) {
            std::fprintf(stderr, "ddu_access_codes: no code read\n");
            return 1;
        }
        const bool same = entered == again;
        wipe(&again);
        if (!same) {
            wipe(&entered);
            std::fprintf(stderr, "ddu_access_codes: the two entries differ; nothing changed\n");
            return 1;
        }
    } else if (!readLine(&entered)) {
        std::fprintf(stderr, "ddu_access_codes: no code read\n");
        return 1;
    }

    QString error;
    const bool stored = access_codes::setCode(code, QString::fromStdString(entered), &error);
    wipe(&entered);
    if (!stored) {
        std::fprintf(stderr, "ddu_access_codes: %s; nothing changed\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "ddu_access_codes: the %s code is changed (%s)\n", qPrintable(access_codes::codeName(code)),
                 qPrintable(access_codes::settingFile()));
    return 0;
}
