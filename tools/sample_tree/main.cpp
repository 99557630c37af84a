// ddu_sample_tree <root> [--cab 1|2|none]: writes a sample device file tree
// for running the display on a PC.
#include "sample_tree.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv); // fonts for the placeholder labels
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes a sample device file tree for the display.");
    parser.addHelpOption();
    parser.addPositionalArgument("root", "Folder that stands for / on the unit.");
    QCommandLineOption cab("cab", "Saved cab: 1, 2 or none.", "cab", "1");
    parser.addOption(cab);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString value = parser.value(cab);
    const int cabNumber = value == "2" ? 2 : value == "1" ? 1 : 0;
    QString error;
    if (!sampletree::makeSampleTree(parser.positionalArguments().first(), &error, cabNumber)) {
        QTextStream(stderr) << error << "\n";
        return 1;
    }
    return 0;
}
