#pragma once
// The generated main window form (Ui_MainWindow), for code outside this
// library. Including the generated header through here keeps the form
// compiler of other libraries from looking for a designer file of their own.

#include "ui_mainwindow.h"
