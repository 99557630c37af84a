// A style sheet that names a file of the image folder.
#include "platform/paths.h"

QString tickStyle()
{
    return QStringLiteral("QCheckBox::indicator:checked {image: url(%1tick.png);}").arg(platform::imgDir());
}
