#pragma once
// A file that keeps to its layer.
#include "platform/paths.h"
#include <QString>
