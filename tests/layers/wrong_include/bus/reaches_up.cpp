// A bus file that reaches up into the recorder and the shell.
#include "bus/process_image.h"
#include "recorder/file_thread.h"
#include "shell/mainwindow.h"
