// A page that calls the window directly instead of through its services.
#include "shell/mainwindow.h"
#include "shell/shell_services.h"
