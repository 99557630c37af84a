#pragma once
// The key ring of a diagnosis page with one ring of controls: Up and Down
// wrap over the ring, Enter presses the control under the cursor, Return
// clicks the page's Back button.

#include "shell/key_navigation.h"

#include <QString>

#include <functional>
#include <vector>

class QAbstractButton;

// Served on `navigation`; `paint` restores the ring's resting looks before the highlight.
KeyScreen diagnosisRingScreen(Navigation &navigation, int row, const QString &name, std::function<bool()> shown,
                              std::vector<KeySpot> ring, QAbstractButton *back, std::function<void()> paint);
