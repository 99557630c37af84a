// One fault lookup in a 2000-message catalogue: the first (the file read and
// parsed) and the following ones (the kept catalogue), and one information
// lookup as a tick with a standing information request makes it. Prints
// microseconds. Target: a cached lookup, fault or information, under 1 ms
// at the 99th percentile (the first one reads the file once per change of
// it and is reported).

#include "screens/diagnosis/vcu_message_catalogue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("MessagesVCUB.xml");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("<?xml version=\"1.0\"?>\n<Messages>\n");
        for (int i = 0; i < 2000; ++i) {
            const QByteArray n = QByteArray::number(i < 6 ? 90 + i : 10000 + i);
            f.write("<Message><ScreenNumber>" + n + "</ScreenNumber><Subsystem>SS" + QByteArray::number(i % 19 + 1)
                    + "</Subsystem><FaultCode>F" + n + "</FaultCode><Line1>Loco {0:00000}: message " + n
                    + "</Line1><Line2>second line of " + n + "</Line2><Line3>third line</Line3>"
                    + "<PAGE1>advice page one of message " + n + ", a sentence of some length.</PAGE1>"
                    + "<PAGE2>advice page two</PAGE2></Message>\n");
        }
        f.write("</Messages>\n");
    }
    const vcumessages::Locos locos{"30001", "30001", "30002"};
    vcumessages::CatalogueFile file(path);

    QElapsedTimer timer;
    timer.start();
    const auto first = vcumessages::lookupFault(file, 11999, locos);
    const double firstUs = timer.nsecsElapsed() / 1e3;

    std::vector<double> cached;
    for (int i = 0; i < 1000; ++i) {
        timer.restart();
        const auto found = vcumessages::lookupFault(file, 10006 + i, locos);
        cached.push_back(timer.nsecsElapsed() / 1e3);
        if (!found.matched)
            return 1;
    }
    std::vector<double> info;
    for (int i = 0; i < 1000; ++i) {
        timer.restart();
        vcumessages::lookupInformation(file, 91);
        info.push_back(timer.nsecsElapsed() / 1e3);
    }
    std::sort(cached.begin(), cached.end());
    std::sort(info.begin(), info.end());
    std::printf("catalogue 2000 messages: first lookup %.0f us (matched %d, parses %d)\n", firstUs,
                int(first.matched), file.parses());
    std::printf("cached fault lookup: median %.1f us, 99th percentile %.1f us\n", cached[500], cached[990]);
    std::printf("cached information lookup: median %.1f us, 99th percentile %.1f us\n", info[500], info[990]);
    const bool met = cached[990] < 1000 && info[990] < 1000;
    std::printf("target (a cached lookup under 1 ms at the 99th percentile): %s\n", met ? "met" : "NOT met");
    return file.parses() == 1 ? 0 : 1;
}
