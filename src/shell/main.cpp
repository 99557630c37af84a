// Program entry. Starts the application and shows the display full screen.
#include "platform/edition.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(edition::kProgramFile);
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
