// The slot forwarders are members of the window: they may include it.
#include "shell/mainwindow.h"
